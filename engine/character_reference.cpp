/*
 * Parses an entity's text as a number, mends that to a valid code point and encodes it in the
 * caller's scratch; text that fails the parse is looked up by name.
 */
#include "engine/character_reference.h"

#include <string>

#include "engine/encoding_data.h"
#include "engine/named_references.h"
#include "engine/text_decoder.h"

namespace quillox {

namespace {

int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return -1;
}

constexpr long kBeyond = 0x110000;  // any value past U+10FFFF counts as this

char32_t NumericCharacter(long value) {
  if (value == 0 || value >= kBeyond || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
  if (value >= 0x80 && value <= 0x9F) {
    const char16_t mapped = SingleByteIndex(Encoding::Windows1252)[value - 0x80];
    // A zero in the index marks a hole, which keeps its own value.
    return mapped != 0 ? mapped : static_cast<char32_t>(value);
  }
  return static_cast<char32_t>(value);
}

}  // namespace

long NumericReference(std::string_view text) {
  // Four characters leave at least one for front() below; "&#x;" passes here and fails once its x
  // is removed.
  if (text.size() < 4 || text.substr(0, 2) != "&#" || text.back() != ';') return -1;
  std::string_view digits = text.substr(2, text.size() - 3);
  const bool hex = digits.front() == 'x' || digits.front() == 'X';
  if (hex) digits.remove_prefix(1);
  if (digits.empty()) return -1;
  long value = 0;
  for (char c : digits) {
    const int digit = DigitValue(c, hex);
    if (digit < 0) return -1;
    // Saturates: the window holds up to 30 digits.
    value = value >= kBeyond ? kBeyond : value * (hex ? 16 : 10) + digit;
  }
  // The last digit can overshoot: "&#x110001;" reaches 0x110001 and is cut to 0x110000.
  return value > kBeyond ? kBeyond : value;
}

std::string_view ReferenceCharacters(std::string_view text, char (&scratch)[4]) {
  const long value = NumericReference(text);
  // The name keeps its ';', and text must not be empty or substr throws.
  if (value < 0) return NamedReference(text.substr(1));
  return {scratch, PutUtf8(scratch, NumericCharacter(value))};
}

}  // namespace quillox
