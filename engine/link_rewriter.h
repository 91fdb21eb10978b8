#pragma once
// Links become references to other chapters: the address is taken out of the
// upper-cased tag, put into the chapter-name path form and, with recursion, resolved
// against the folder of the page that holds it.

#include <string>
#include <string_view>

#include "engine/held_text.h"
#include "engine/output_sink.h"

namespace quillox {

struct PageContext;

// The links of one page. The page folder is worked out once, the working texts keep
// their capacity from one link (and page) to the next, and a resolved target is
// written from the texts it is made of rather than joined first.
class LinkRewriter {
 public:
  // The context's views must stay valid while the page's links are written.
  void Begin(const PageContext& page);

  // Writes the reference "<A:" target ">" for a link tag: its address extracted,
  // normalised, resolved when it is relative and recursion is on, cut at its fragment.
  // The tag is its collected (upper-cased) text, or the page's own bytes when
  // collection would only upper-case them. False, with nothing written, when the tag
  // holds no "HREF" and so is no link.
  bool WriteReference(OutputSink& out, std::string_view tag);
  // The same for a collected tag's text however long it grew.
  bool WriteReference(OutputSink& out, const HeldText& tag);

 private:
  class Extraction;
  bool Write(OutputSink& out, const Extraction& extraction);
  // What the page folder gives a resolved target after its climbs: the part after
  // the source folder's parent, with its separator, cut at a '#' in it (then true).
  std::string_view FolderPart(std::size_t climbs, bool& cut);
  // Once a page, at its first resolved link.
  void FindPageFolder();

  std::string_view relativePath_;
  std::string_view sourceFolder_;
  std::string_view sourceFolderName_;
  bool recurse_ = false;
  bool haveFolder_ = false;
  std::string pageFolder_;        // in path form, with a separator after it
  std::size_t parentLength_ = 0;  // of the source folder's parent and its separator
  std::size_t folderHash_ = 0;    // the first '#' in pageFolder_ after the parent, or npos
  HeldText value_;                // the link's address, in path form
};

}  // namespace quillox
