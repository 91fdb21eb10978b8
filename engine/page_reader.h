#pragma once
// Reading one page and converting it, as each worker of a run does it: the page is
// read into a buffer the reader keeps for the whole run, so no page costs an
// allocation and the page faults of a fresh buffer, and a page larger than the buffer
// goes through the converter piece by piece, so memory does not grow with the page
// (no mapping of the file: a page truncated while it is read must not crash the run).
//
// The pieces of a large page can also be converted apart, on several threads: a piece
// is converted from the state that the bytes just before it leave when converted from
// a page's start. Tags, entities and lines are short, so that state is nearly always
// the one a single pass reaches there; whoever puts the pieces together checks it
// against the state the piece before really left, and converts the piece again from
// that one when they differ (SameCarry), so the body is always the one pass's.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "discovery/regular_file.h"
#include "engine/output_sink.h"
#include "engine/page_converter.h"

namespace quillox {

// What every page of a run shares.
struct PageSettings {
  std::string_view folderText;  // the source folder text as entered
  std::string_view folderName;  // its last component; read only when recurse is on
  bool recurse = true;
  bool reformat = true;
  BookCharset charset = BookCharset::Keep;
  std::atomic<std::size_t>* mixedPages = nullptr;  // see PageContext
};

// One piece of a page as it was converted.
struct PieceText {
  PageConverter::State from;   // the state it was converted from
  PageConverter::State carry;  // the state it left
  bool read = true;            // false: reason says why not
  bool last = false;           // the page ended in it (at its length, or it shrank)
  bool outgrew = false;        // its text passed the bound it was given: not finished
  bool highByte = false;       // its own bytes hold one of 0x80 or more (looked for only
                               // where the note may want the page's encoding)
  std::string reason;
};

class PageReader {
 public:
  // Big enough that nearly every page is one read, small enough that a reader and a
  // piece's text stay in a core's cache and a reader per worker stays a small part of
  // a run's memory. Beside 1 MiB (8 workers, medians of 15): one 64 MiB page 0.0247 s
  // and 38 MB at its peak became 0.0195 s and 19 MB, the Boost manual, whose largest
  // pages are split, 0.0257 s became 0.0213 s, the Rust manual 0.124 s and 46 MB
  // 0.118 s and 27 MB; 128 KiB was slower on the Rust manual again (0.127 s).
  static constexpr std::size_t kBufferSize = std::size_t{1} << 18;
  // What a piece converted apart looks at before its own bytes. It costs under 2% of
  // the piece, and a tag, an entity or a line longer than it only means the piece is
  // converted again.
  static constexpr std::size_t kLookBack = std::size_t{4} << 10;
  static constexpr std::size_t kPieceSize = kBufferSize - kLookBack;

  static std::size_t PieceCount(std::uint64_t length) {
    return length == 0 ? 1 : static_cast<std::size_t>((length - 1) / kPieceSize + 1);
  }

  PageReader();

  // Converts the page into out, piece after piece. False, with reason, when a read
  // fails; the pieces before it have given their text.
  bool Convert(const RegularFile& file, const PageContext& page, bool reformat, OutputSink& out,
               std::string& reason);

  // Piece index of the page into out, converted apart: piece 0 from the page's start,
  // any other from what its look-back leaves. A memory sink that comes to hold more
  // than bound bytes stops it, with outgrew set: a link may give a thousand bytes for
  // ten, so a piece's text is not bounded by its bytes.
  void ConvertApart(const RegularFile& file, const PageContext& page, bool reformat, std::size_t index,
                    OutputSink& out, PieceText& piece, std::size_t bound = SIZE_MAX);

  // Putting a page together from its pieces: the reader's converter carries the one
  // pass's state from Begin to Finish. TakeUp takes a piece converted apart when it
  // started from that state (and then its carry), Continue converts one in the pass.
  // The file is looked at only in a book in one character set, for the page's
  // encoding; null (a page that could not be opened again) reads as windows-1252.
  void Begin(const RegularFile* file, const PageContext& page, bool reformat) {
    converter_.Begin(Decoded(file, page), reformat);
    StartHighBytes(page);
  }
  bool TakeUp(PieceText& piece);
  void Continue(const RegularFile& file, std::size_t index, OutputSink& out, PieceText& piece);
  // With keep, the note's count looks at the page (when NoteWantsThePage) for its
  // encoding; null leaves it uncounted.
  bool NoteWantsThePage(const PageContext& page) const;
  void Finish(const RegularFile* file, const PageContext& page, OutputSink& out);

 private:
  std::unique_ptr<char[]> buffer_;
  // How much of a piece is converted between looks at a bounded text: the most links
  // it can hold, times the longest address one gives, is what the text may pass its
  // bound by.
  static constexpr std::size_t kBoundStep = std::size_t{4} << 10;
  // Reads piece index with lookBack bytes before it; the bytes read, or -1 (reason set).
  ssize_t Read(const RegularFile& file, std::size_t index, std::size_t lookBack, PieceText& piece);

  // The context with the page's own encoding, in a book in one character set. The
  // pieces of one page converted apart ask for it again, so the last answer is kept.
  PageContext Decoded(const RegularFile* file, const PageContext& page);

  // The note's encoding needs the whole page read again only when a byte of 0x80 or
  // more is in it: without one it is the head's. The bytes are looked at as they are
  // read for the conversion, on whichever thread reads them. On the one 64 MiB page
  // the writer read it all again at the end: 0.037 s a run where this takes 0.025 s
  // (cat 0.025 s; medians of 11 interleaved runs, 8 workers).
  void StartHighBytes(const PageContext& page) {
    lookForHigh_ = page.charset == BookCharset::Keep && page.mixedPages != nullptr;
    highByte_ = false;
  }
  void LookForHigh(const char* bytes, std::size_t count, bool& found) const;
  Encoding NoteEncoding(const RegularFile& file) const;
  bool lookForHigh_ = false;
  bool highByte_ = false;  // in the bytes of the page converted since Begin

  PageConverter converter_;
  OutputSink lookBack_;  // what a look-back writes, thrown away
  FileIdentity detectedIdentity_;
  Encoding detected_ = Encoding::Windows1252;
};

}  // namespace quillox
