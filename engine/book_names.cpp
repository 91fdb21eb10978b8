/*
 * Turns name bytes into well-formed UTF-8, and writes such text either wholly in windows-1252 or
 * unchanged.
 */
#include "engine/book_names.h"

#include "engine/book_encoder.h"
#include "engine/encoding_data.h"
#include "engine/text_decoder.h"

namespace quillox {

namespace {

// The length of the well-formed UTF-8 sequence at s[i], or 0 when none begins there.
std::size_t WellFormedLength(std::string_view s, std::size_t i) {
  // Past the end this gives 0x100, which is outside every range below, so a sequence cut short
  // yields 0.
  auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x100u; };
  auto in = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
  const unsigned b = at(0);
  if (b < 0x80) return 1;
  if (in(b, 0xC2, 0xDF)) return in(at(1), 0x80, 0xBF) ? 2 : 0;
  if (in(b, 0xE0, 0xEF)) {
    // After 0xE0 a lower second byte would be overlong; after 0xED a higher one would encode a
    // surrogate.
    const unsigned lo = b == 0xE0 ? 0xA0 : 0x80;
    const unsigned hi = b == 0xED ? 0x9F : 0xBF;
    return in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) ? 3 : 0;
  }
  if (in(b, 0xF0, 0xF4)) {
    // These bounds shut out overlong forms and anything above U+10FFFF.
    const unsigned lo = b == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = b == 0xF4 ? 0x8F : 0xBF;
    return in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::string NameAsUtf8(std::string_view bytes) {
  const char16_t* index = SingleByteIndex(Encoding::Windows1252);
  std::string name;
  name.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    // For E9 74, E9 lacks its continuation bytes, so it becomes U+00E9 alone and 74 is read next.
    const std::size_t length = WellFormedLength(bytes, i);
    if (length > 0) {
      name.append(bytes.substr(i, length));
      i += length;
    } else {
      // Every byte has a character: the index's five holes are their own code points.
      const unsigned char b = static_cast<unsigned char>(bytes[i++]);
      // ASCII always has length 1, so b is at least 0x80 here and the subtraction cannot wrap.
      AppendUtf8(name, index[b - 0x80] != 0 ? index[b - 0x80] : b);
    }
  }
  return name;
}

void WriteBookName(OutputSink& out, std::string_view utf8, BookCharset charset) {
  if (charset == BookCharset::Windows1252 && FitsWindows1252(utf8)) {
    WriteWindows1252(out, utf8);
  } else {
    out.Write(utf8);
  }
}

}  // namespace quillox
