#pragma once
// The page converter turns one page's bytes into its chapter body in one forward pass,
// straight into the import file's sink. fuzz/reference_converter.h is the same rules
// written literally, one byte at a time; the rules of the pass:
//  1. Without reformatting every byte is plain text (rule 5) and nothing else applies.
//  2. Tags. A '<' collects bytes up to the next '>' or the page's end, leaving out tabs,
//     carriage returns and zero bytes and taking a line feed as a space; the text is
//     upper-cased and ends in '>'. A "<?" or "<%" completed in it opens a server block
//     and ends the tag at once, without the '>'. Inside a server block a tag is written
//     as collected. Otherwise the tag tests of tag_table.h may begin a script or the
//     title or make a link (rule 4), and a tag that equals a passing entry is written
//     (<BR> as a line feed); </SCRIPT> and </TITLE> end what they end.
//  3. Entities, outside server blocks. When a ';', a space or a carriage return is
//     among the '&' and the seven bytes after it, the first such byte ends an entity:
//     its text (tabs and zero bytes left out, ';' put last) gives its one byte when it
//     is a form of the entity table and nothing otherwise. Else the '&' is text.
//     In a book in one character set the window is the '&' and 32 bytes (the longest
//     named reference is 33), and the text gives the characters of a named reference
//     or of a numeric one (character_reference.h), written straight out.
//  4. Links. The address after HREF, in path form; with recursion, unless it holds
//     "HTTP:", resolved against the page's folder; cut at '#'; written as <A:address>.
//  5. Plain text. Nothing is written inside a script or the title; a tab goes; a line
//     feed or carriage return is written only when its line has text, and a written
//     line feed begins a line without; every other byte is written.
//  6. The skips. After a tag or an entity, one carriage return and then one form feed
//     are skipped. A "?>" or "%>" met as plain text closes a server block.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <memory>

#include "engine/conversion_options.h"
#include "engine/encoding_data.h"
#include "engine/link_rewriter.h"
#include "engine/open_tag.h"
#include "engine/output_sink.h"
#include "engine/text_decoder.h"

namespace quillox {

struct PageContext {
  std::string_view relativePath;  // the stored (lowered) path below the source folder
  std::string_view folderText;    // the source folder text as entered
  std::string_view folderName;    // the source folder name; read only when recurse is on
  bool recurse = true;
  // Other than keep, the page is decoded from its encoding and the body written in
  // the set; the names above are then in UTF-8 already.
  BookCharset charset = BookCharset::Keep;
  Encoding encoding = Encoding::Windows1252;
  // Keep: where pages that are UTF-8 yet got an entity byte of 0x80 or more, or lost
  // a numeric reference, are counted (by the reader, at the page's end); none if null.
  std::atomic<std::size_t>* mixedPages = nullptr;
};

// One worker's converter. It holds no state between pages: Begin drops what an
// earlier page left. A page may be fed in pieces cut anywhere; the body is the same
// bytes as converting the page whole. What waits for the next piece is at most what
// the open tag needs (its text beyond a few dozen kilobytes on disk, see held_text.h)
// and an entity's first bytes. In a book in one character set a piece is decoded
// first, and in windows-1252 its body is encoded last, so what waits is then decoded
// text too.
class PageConverter {
 public:
  // The context's views must stay valid until Finish.
  void Begin(const PageContext& page, bool reformat);
  void Feed(OutputSink& out, const char* bytes, std::size_t count);
  // Settles what the last piece left open, as the page's end does.
  void Finish(OutputSink& out);

  // What a piece ended in the middle of; the next piece picks it up.
  enum class Pending : std::uint8_t {
    None,
    Tag,           // tag holds what the tag collected so far has given
    Entity,        // entity holds the '&' and the bytes after it, none a terminator
    SkipCarriage,  // a construct ended: a CR and then a form feed may follow
    SkipFormFeed,  // its CR was skipped: a form feed may follow
    CloserLead,    // a '?' or '%' in a server block: a '>' next closes it
  };

  // Everything the pass carries from one piece to the next. The scan works on a copy
  // of the flags, so they stay in registers while a piece is converted.
  struct State {
    static constexpr std::size_t kEntityWindow = 8;  // the entity table's longest form
    static constexpr std::size_t kReferenceWindow = 33;  // the longest named reference
    bool reformat = true;
    BookCharset charset = BookCharset::Keep;
    bool inScript = false;
    bool inTitle = false;
    bool inServerBlock = false;
    bool lineHasText = false;
    Pending pending = Pending::None;
    OpenTag tag;
    char entity[kReferenceWindow] = {};
    std::size_t entitySize = 0;
    // Keep: entities written as a byte of 0x80 or more, and numeric references dropped,
    // so far; a UTF-8 page with any reads better in a book in one set.
    std::size_t notes = 0;
    DecoderState decoding;
  };

  // What the pass carries now, and taking up what another converter of the same page
  // carried: converting a piece from a copy of the state the bytes before it left
  // gives the bytes one pass gives, so the pieces of a page can be converted apart.
  const State& Carried() const { return state_; }
  void Carry(State state) { state_ = std::move(state); }

 private:
  void ScanDecoded(OutputSink& out, std::size_t decoded, bool end);

  State state_;
  LinkRewriter links_;
  TextDecoder decoder_;
  std::string decoded_;               // a part of a piece in UTF-8, at its start
  std::unique_ptr<OutputSink> text_;  // a windows-1252 body's text before it is encoded
};

// Whether a piece converted from one state gives what it gives from the other: the
// flags and what is pending agree, and so does what a pending tag or entity holds,
// and the decoder's state (never for an encoding decoded by iconv, whose state is
// its own). The notes are counted, not compared.
bool SameCarry(const PageConverter::State& a, const PageConverter::State& b);

// Whether the state holds a descriptor (a pending tag's text gone to a file), which
// only the thread that converted it may use or close.
inline bool HoldsFile(const PageConverter::State& state) { return state.tag.Held().HoldsFile(); }

// The whole page at once: Begin, one Feed, Finish.
void ConvertPage(OutputSink& out, const char* bytes, std::size_t count, const PageContext& page,
                 bool reformat);

// Every '\' becomes '/' and every ' ' becomes '-', in place; the length stays.
void NormalizeName(std::string& text);

}  // namespace quillox
