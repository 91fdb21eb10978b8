#pragma once
// A page's bytes decoded from its own encoding into UTF-8, piece by piece: the
// Encoding Standard's decoders for UTF-8, UTF-16, x-user-defined, replacement and the
// single-byte encodings, glibc's iconv for the CJK ones. What a piece's end cuts in
// two waits in the state for the next piece; a byte-order mark at the start is
// consumed, never written.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/encoding_data.h"

namespace quillox {

// Everything a decoder carries from one piece to the next, but iconv's own shift state
// (see Comparable).
struct DecoderState {
  Encoding encoding = Encoding::Utf8;
  bool atStart = true;          // a mark may still begin here
  std::uint8_t markHeld = 0;    // its bytes taken so far
  std::uint8_t needed = 0;      // UTF-8: continuation bytes still to come
  std::uint8_t lower = 0x80;    //        and the range the next one must lie in
  std::uint8_t upper = 0xBF;
  char32_t codePoint = 0;
  int leadByte = -1;            // UTF-16: the first byte of a code unit
  char16_t leadSurrogate = 0;   //         a high surrogate waiting for its low one
  bool replaced = false;        // replacement: its one U+FFFD was given
  std::string held;             // iconv: the start of a sequence cut by the piece's end
  bool operator==(const DecoderState&) const = default;
};

class TextDecoder {
 public:
  TextDecoder() = default;
  ~TextDecoder();
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;

  void Begin(DecoderState& state, Encoding encoding);
  // The UTF-8 of the bytes, put at the start of buffer; returns its length. The buffer
  // only grows, so one reused for every piece is not cleared (or zero-filled) again.
  std::size_t Decode(DecoderState& state, const char* bytes, std::size_t count, std::string& buffer);
  // The stream's end, the same way: a sequence left open gives one U+FFFD.
  std::size_t Finish(DecoderState& state, std::string& buffer);

  // Whether two states that compare equal go on to decode the same: not for the
  // encodings decoded by iconv, whose shift state is its own.
  static bool Comparable(Encoding encoding);

 private:
  // Each puts the UTF-8 of the bytes into buffer from used on; returns the new used.
  std::size_t Append(DecoderState& state, const char* bytes, std::size_t count, std::string& buffer,
                     std::size_t used);
  std::size_t DecodeBytes(DecoderState& state, const unsigned char* in, std::size_t count,
                          std::string& buffer, std::size_t used);
  std::size_t DecodeByIconv(DecoderState& state, const char* in, std::size_t count, std::string& buffer,
                            std::size_t used);

  void* iconv_ = nullptr;  // an iconv_t, opened for iconvFor_
  Encoding iconvFor_ = Encoding::Utf8;
};

// The UTF-8 of one code point, at `to` (returning its length, at most 4) or appended.
std::size_t PutUtf8(char* to, char32_t codePoint);
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace quillox
