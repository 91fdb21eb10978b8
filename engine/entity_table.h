#pragma once
// The character entities the converter decodes, each to its one ISO 8859-1 byte.
// Only the names and their bytes are written down; both spellings of every row, the
// named "&name;" and the numeric "&#code;", are built from them by one rule.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillox {

class EntityRow {
 public:
  constexpr EntityRow() = default;
  constexpr EntityRow(std::string_view name, unsigned char byte) : byte_(byte) {
    named_[namedLength_++] = '&';
    for (char c : name) named_[namedLength_++] = c;
    named_[namedLength_++] = ';';
    numeric_[numericLength_++] = '&';
    numeric_[numericLength_++] = '#';
    char digits[3] = {};
    std::size_t count = 0;
    for (unsigned value = byte; value != 0; value /= 10) digits[count++] = char('0' + value % 10);
    while (count > 0) numeric_[numericLength_++] = digits[--count];
    numeric_[numericLength_++] = ';';
  }

  constexpr std::string_view Named() const { return {named_, namedLength_}; }
  constexpr std::string_view Numeric() const { return {numeric_, numericLength_}; }
  constexpr unsigned char Byte() const { return byte_; }

  // No form is longer than this; the look-ahead for a terminator has the same length.
  static constexpr std::size_t kLongestForm = 8;

 private:
  char named_[kLongestForm] = {};
  std::size_t namedLength_ = 0;
  char numeric_[kLongestForm] = {};
  std::size_t numericLength_ = 0;
  unsigned char byte_ = 0;
};

inline constexpr std::array<EntityRow, 75> EntityTable = {{
    {"iexcl", 0xA1},  {"iquest", 0xBF}, {"quot", 0x22},   {"laquo", 0xAB},  {"raquo", 0xBB},
    {"nbsp", 0xA0},   {"amp", 0x26},    {"cent", 0xA2},   {"copy", 0xA9},   {"divide", 0xF7},
    {"gt", 0x3E},     {"lt", 0x3C},     {"middot", 0xB7}, {"para", 0xB6},   {"plusmn", 0xB1},
    {"pound", 0xA3},  {"reg", 0xAE},    {"sect", 0xA7},   {"yen", 0xA5},    {"aacute", 0xE1},
    {"Aacute", 0xC1}, {"agrave", 0xE0}, {"Agrave", 0xC0}, {"acirc", 0xE2},  {"Acirc", 0xC2},
    {"aring", 0xE5},  {"Aring", 0xC5},  {"atilde", 0xE3}, {"Atilde", 0xC3}, {"auml", 0xE4},
    {"Auml", 0xC4},   {"aelig", 0xE6},  {"AElig", 0xC6},  {"ccedil", 0xE7}, {"Ccedil", 0xC7},
    {"eacute", 0xE9}, {"Eacute", 0xC9}, {"egrave", 0xE8}, {"Egrave", 0xC8}, {"ecirc", 0xEA},
    {"Ecirc", 0xCA},  {"euml", 0xEB},   {"Euml", 0xCB},   {"iacute", 0xED}, {"Iacute", 0xCD},
    {"igrave", 0xEC}, {"Igrave", 0xCC}, {"icirc", 0xEE},  {"Icirc", 0xCE},  {"iuml", 0xEF},
    {"Iuml", 0xCF},   {"ntilde", 0xF1}, {"Ntilde", 0xD1}, {"oacute", 0xF3}, {"Oacute", 0xD3},
    {"ograve", 0xF2}, {"Ograve", 0xD2}, {"ocirc", 0xF4},  {"Ocirc", 0xD4},  {"oslash", 0xF8},
    {"Oslash", 0xD8}, {"otilde", 0xF5}, {"Otilde", 0xD5}, {"ouml", 0xF6},   {"Ouml", 0xD6},
    {"szlig", 0xDF},  {"uacute", 0xFA}, {"Uacute", 0xDA}, {"ugrave", 0xF9}, {"Ugrave", 0xD9},
    {"ucirc", 0xFB},  {"Ucirc", 0xDB},  {"uuml", 0xFC},   {"Uuml", 0xDC},   {"yuml", 0xFF},
}};

// The byte an entity text decodes to, or -1 when it equals no form of any row; letter
// case counts. The text (the '&', what followed it, and ';') is given as its packed key
// (PackKey) and its size: at most eight bytes, none of them zero.
int LookupPackedEntity(std::uint64_t key, std::size_t size);

}  // namespace quillox
