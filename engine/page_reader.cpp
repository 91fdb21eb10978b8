#include "engine/page_reader.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "engine/page_encoding.h"

namespace quillox {

PageReader::PageReader() : buffer_(new char[kBufferSize]) {}

PageContext PageReader::Decoded(const RegularFile* file, const PageContext& page) {
  if (page.charset == BookCharset::Keep) return page;
  PageContext decoded = page;
  if (file == nullptr) {
    decoded.encoding = Encoding::Windows1252;
    return decoded;
  }
  // A split page is opened again for each piece: the same file is known by its
  // identity, so its encoding is found once, not once a piece.
  if (!(file->Identity() == detectedIdentity_)) {
    detected_ = DetectPageEncoding(*file, buffer_.get(), kBufferSize);
    detectedIdentity_ = file->Identity();
  }
  decoded.encoding = detected_;
  return decoded;
}

// Keep looks at a page's encoding only for the note, and only when the page had an
// entity that a UTF-8 page gets wrong.
bool PageReader::NoteWantsThePage(const PageContext& page) const {
  return page.charset == BookCharset::Keep && page.mixedPages != nullptr && converter_.Carried().notes > 0;
}

void PageReader::Finish(const RegularFile* file, const PageContext& page, OutputSink& out) {
  converter_.Finish(out);
  if (file != nullptr && NoteWantsThePage(page) && NoteEncoding(*file) == Encoding::Utf8) ++*page.mixedPages;
}

// A page with no byte of 0x80 or more is UTF-8 only by its mark or declaration,
// both in its head; the head alone then gives what the whole page would.
Encoding PageReader::NoteEncoding(const RegularFile& file) const {
  if (highByte_) return DetectPageEncoding(file, buffer_.get(), kBufferSize);
  char head[kPrescanBytes];
  const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(file.Length(), kPrescanBytes));
  const ssize_t got = size > 0 ? file.ReadFully(head, size, 0) : 0;
  if (got < 0) return Encoding::Windows1252;
  return DetectEncoding(std::string_view(head, static_cast<std::size_t>(got)), true);
}

void PageReader::LookForHigh(const char* bytes, std::size_t count, bool& found) const {
  if (!lookForHigh_ || found) return;
  unsigned char any = 0;
  for (std::size_t k = 0; k < count; ++k) any |= static_cast<unsigned char>(bytes[k]);
  found = (any & 0x80) != 0;
}

bool PageReader::Convert(const RegularFile& file, const PageContext& page, bool reformat,
                         OutputSink& out, std::string& reason) {
  Begin(&file, page, reformat);
  PieceText piece;
  const std::size_t count = PieceCount(file.Length());
  for (std::size_t index = 0; index < count && !piece.last; ++index) {
    Continue(file, index, out, piece);
    if (!piece.read) {
      reason.swap(piece.reason);
      return false;
    }
  }
  Finish(&file, page, out);
  return true;
}

// A page is read to the length it had when it was opened; one that shrank since
// keeps what is there.
ssize_t PageReader::Read(const RegularFile& file, std::size_t index, std::size_t lookBack,
                         PieceText& piece) {
  const std::uint64_t length = file.Length();
  const std::uint64_t begin = std::uint64_t{index} * kPieceSize;
  const std::uint64_t end = std::min<std::uint64_t>(begin + kPieceSize, length);
  // A full piece with its look-back fills the buffer exactly: piece 1 begins at 1044480, so
  // 1048576 bytes are read from offset 1040384. Piece 0 needs a look-back of 0, or the unsigned
  // offset would wrap.
  const std::size_t wanted = begin < length ? static_cast<std::size_t>(end - begin) + lookBack : 0;
  const ssize_t got = wanted > 0 ? file.ReadFully(buffer_.get(), wanted, begin - lookBack) : 0;
  piece.read = got >= 0;
  if (!piece.read) {
    piece.reason = FailureText(errno);
    return got;
  }
  piece.last = end >= length || static_cast<std::size_t>(got) < wanted;
  return got;
}

void PageReader::ConvertApart(const RegularFile& file, const PageContext& page, bool reformat,
                              std::size_t index, OutputSink& out, PieceText& piece, std::size_t bound) {
  // The encoding first: finding it may read the page through the buffer.
  const PageContext decoded = Decoded(&file, page);
  const ssize_t got = Read(file, index, index > 0 ? kLookBack : 0, piece);
  if (got < 0) return;
  converter_.Begin(decoded, reformat);
  StartHighBytes(decoded);
  const std::size_t before = index > 0 ? std::min(kLookBack, static_cast<std::size_t>(got)) : 0;
  if (before > 0) {
    converter_.Feed(lookBack_, buffer_.get(), before);
    lookBack_.TakeText();
  }
  piece.from = converter_.Carried();
  const char* at = buffer_.get() + before;
  std::size_t left = static_cast<std::size_t>(got) - before;
  LookForHigh(at, left, highByte_);
  piece.highByte = highByte_;
  while (bound != SIZE_MAX && left > kBoundStep) {
    converter_.Feed(out, at, kBoundStep);
    at += kBoundStep;
    left -= kBoundStep;
    if (out.Held() > bound) {
      piece.outgrew = true;
      return;
    }
  }
  converter_.Feed(out, at, left);
  piece.outgrew = bound != SIZE_MAX && out.Held() > bound;
  piece.carry = converter_.Carried();
}

bool PageReader::TakeUp(PieceText& piece) {
  if (!SameCarry(piece.from, converter_.Carried())) return false;
  // The notes of the piece's own bytes, on top of the pass's.
  piece.carry.notes = converter_.Carried().notes + (piece.carry.notes - piece.from.notes);
  converter_.Carry(std::move(piece.carry));
  highByte_ = highByte_ || piece.highByte;
  return true;
}

void PageReader::Continue(const RegularFile& file, std::size_t index, OutputSink& out, PieceText& piece) {
  const ssize_t got = Read(file, index, 0, piece);
  if (got <= 0) return;
  LookForHigh(buffer_.get(), static_cast<std::size_t>(got), highByte_);
  converter_.Feed(out, buffer_.get(), static_cast<std::size_t>(got));
}

}  // namespace quillox
