/*
 * Walks a name from front to back, one well-formed UTF-8 sequence or one stray byte at a time, and
 * copies or escapes each step as a whole, so a byte of 0x80-0x9F inside a longer character is not
 * taken for a control.
 */
#include "engine/shown_name.h"

namespace quillox {

namespace {

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The four narrowed ranges refuse overlong forms (E0, F0), surrogates (ED) and code points
    // above U+10FFFF (F4).
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size is tested first, so a sequence cut off by the name's end gives 0 without a read past
  // it.
  if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(at + k) < 0x80 || byte(at + k) > 0xBF) return 0;
  }
  return length;
}

void AppendEscaped(std::string& to, unsigned char byte) {
  constexpr char kHex[] = "0123456789ABCDEF";
  to.append("\\x").push_back(kHex[byte >> 4]);
  to.push_back(kHex[byte & 0xF]);
}

}  // namespace

std::string ShownName(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const unsigned char byte = static_cast<unsigned char>(name[at]);
    const std::size_t length = byte >= 0x80 ? SequenceLength(name, at) : 1;
    const bool control = byte < 0x20 || byte == 0x7F || (length == 0 && byte <= 0x9F) ||
                         (length == 2 && byte == 0xC2 && static_cast<unsigned char>(name[at + 1]) <= 0x9F);
    // A byte that starts no sequence is stepped over alone and the next one judged afresh: E2 1B
    // gives E2 as it is, then \x1B.
    const std::size_t take = length == 0 ? 1 : length;
    for (std::size_t k = at; k < at + take; ++k) {
      if (control) {
        AppendEscaped(shown, static_cast<unsigned char>(name[k]));
      } else {
        shown.push_back(name[k]);
      }
    }
    at += take;
  }
  return shown;
}

}  // namespace quillox
