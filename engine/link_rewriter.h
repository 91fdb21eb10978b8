#pragma once
// Links become references to other chapters: the address is taken out of the
// upper-cased tag, put into the chapter-name path form and, with recursion, resolved
// against the folder of the page that holds it.

#include <string>
#include <string_view>

#include "engine/output_sink.h"

namespace quillox {

// The address of an upper-cased link tag, as the tag gives it, into value (its
// capacity is reused): empty when there is no "HREF" or no '=' after it.
void ExtractLinkValue(std::string_view upperTag, std::string& value);
std::string ExtractLinkValue(std::string_view upperTag);

// Rewrites a target in place into the path form chapter names have with recursion:
// relative to the source folder's parent, so it begins with the folder's own name.
void ResolveLinkTarget(std::string& target, std::string_view relativePath,
                       std::string_view sourceFolder, std::string_view sourceFolderName);

// A target as the two texts it is made of, in order: a part of the page folder (empty
// unless the target was resolved) and the link's own text.
struct TargetPieces {
  std::string_view folder;
  std::string_view rest;
};

// The links of one page. The page folder is worked out once, the working texts keep
// their capacity from one link to the next, and a resolved target is written from
// the texts it is made of rather than joined first.
class LinkRewriter {
 public:
  LinkRewriter(std::string_view relativePath, std::string_view sourceFolder,
               std::string_view sourceFolderName, bool recurse);

  // The whole target of a link tag: extracted, normalised, resolved when it is
  // relative and recursion is on, and cut at its fragment. Valid until the next call.
  std::string_view Target(std::string_view upperTag);

  // Writes the reference "<A:" target ">".
  void WriteReference(OutputSink& out, std::string_view upperTag);

 private:
  TargetPieces Pieces(std::string_view upperTag);

  const std::string_view relativePath_;
  const std::string_view sourceFolder_;
  const std::string_view sourceFolderName_;
  const bool recurse_;
  bool haveFolder_ = false;
  std::string pageFolder_;  // in path form, with a separator after it
  std::string value_;
  std::string target_;
};

// LinkRewriter::Target for a single tag.
std::string LinkTarget(std::string_view upperTag, std::string_view relativePath,
                       std::string_view sourceFolder, std::string_view sourceFolderName,
                       bool recurse);

}  // namespace quillox
