// The generated character-set data: labels, single-byte indexes and named references,
// spot-checked against the standards' own tables.

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "engine/encoding_data.h"
#include "engine/named_references.h"

namespace quillox {
namespace {

// Three table-driven tests each walk a local array of rows, call one lookup function and print the
// row's reason when the answer differs. EncodingForLabel and NamedReference match the whole string
// byte for byte, so trimming, lower-casing and finding the closing ';' are left to the caller; a
// miss comes back as an empty optional or an empty string. SingleByteIndex instead gives a pointer
// to the code points of the bytes from 0x80 up, or null for a set that has no such table. The
// tests share no state.
TEST(EncodingForLabel, FindsEachSpellingAndNothingElse) {
  struct Row {
    std::string_view label;
    std::optional<Encoding> encoding;
    const char* why;
  };
  const Row rows[] = {
      {"latin1", Encoding::Windows1252, "Latin-1 is read as its superset"},
      {"ascii", Encoding::Windows1252, "so is ASCII"},
      {"iso-8859-1", Encoding::Windows1252, "and ISO 8859-1 by its own name"},
      {"utf-8", Encoding::Utf8, "the name itself"},
      {"utf8", Encoding::Utf8, "without the hyphen"},
      {"unicode-1-1-utf-8", Encoding::Utf8, "an old alias"},
      {"x-sjis", Encoding::ShiftJis, "an alias of a multi-byte set"},
      {"csshiftjis", Encoding::ShiftJis, "another"},
      {"iso-8859-8-i", Encoding::Iso8859_8I, "a set of its own beside iso-8859-8"},
      {"iso-8859-8", Encoding::Iso8859_8, "its neighbour"},
      {"utf-16", Encoding::Utf16Le, "plain UTF-16 is little-endian"},
      {"utf-16be", Encoding::Utf16Be, "big-endian by name only"},
      {"x-user-defined", Encoding::XUserDefined, "the last label in byte order"},
      {"iso-2022-kr", Encoding::Replacement, "a set read as one replacement character"},
      {"replacement", Encoding::Replacement, "the replacement set's own name"},
      {"866", Encoding::Ibm866, "the first label in byte order"},
      {"koi8-r", Encoding::Koi8R, "a single-byte set"},
      {"gb2312", Encoding::Gbk, "read as its superset"},
      {"klingon", std::nullopt, "no such label"},
      {"", std::nullopt, "an empty label"},
      {"utf-8 ", std::nullopt, "the caller trims; a space is no label"},
      {"UTF-8", std::nullopt, "the caller lowers; capitals are no label"},
      {"utf-", std::nullopt, "a prefix of a label"},
      {"latin10", std::nullopt, "a label with more after it"},
  };
  for (const Row& row : rows) EXPECT_EQ(EncodingForLabel(row.label), row.encoding) << row.why;
}

TEST(SingleByteIndex, HoldsTheStandardsCodePoints) {
  struct Row {
    Encoding encoding;
    // Must be 0x80 or above, since the lookup below subtracts 0x80: byte 0x80 reads entry 0 and
    // 0xFF reads entry 127.
    unsigned char byte;
    // Zero stands for a byte the set leaves unassigned, as 0xA1 is in Iso8859_8.
    char16_t code_point;
    const char* why;
  };
  const Row rows[] = {
      {Encoding::Windows1252, 0x80, u'\u20AC', "the euro sign, first of the table"},
      {Encoding::Windows1252, 0x81, 0x0081, "the five bytes ISO 8859-1 has no letter for"},
      {Encoding::Windows1252, 0x8D, 0x008D, "keep their C1 code points"},
      {Encoding::Windows1252, 0x8F, 0x008F, ""},
      {Encoding::Windows1252, 0x90, 0x0090, ""},
      {Encoding::Windows1252, 0x9D, 0x009D, ""},
      {Encoding::Windows1252, 0x9F, u'\u0178', "the last of the range that differs"},
      {Encoding::Windows1252, 0xFF, u'\u00FF', "the last of the table"},
      {Encoding::Koi8R, 0xC1, u'\u0430', "Cyrillic a, not in alphabet order"},
      {Encoding::Iso8859_8, 0xE0, u'\u05D0', "Hebrew alef"},
      {Encoding::Iso8859_8I, 0xE0, u'\u05D0', "the same index under the other name"},
      {Encoding::Iso8859_8, 0xA1, 0, "a hole in the index"},
      {Encoding::XMacCyrillic, 0xFF, u'\u20AC', "the last single-byte set of the list"},
      {Encoding::Ibm866, 0x80, u'\u0410', "the first"},
  };
  for (const Row& row : rows) {
    const char16_t* index = SingleByteIndex(row.encoding);
    // An assertion that ends the test, because the next line reads through the pointer.
    ASSERT_NE(index, nullptr) << row.why;
    // The byte is printed as a number, since an unsigned char would go out as a raw character.
    // That number is what tells the rows with an empty reason apart.
    EXPECT_EQ(index[row.byte - 0x80], row.code_point) << int(row.byte) << " " << row.why;
  }
  // Exactly the single-byte sets have an index, so a shifted row of the table shows.
  for (int at = 0; at <= int(Encoding::XUserDefined); ++at) {
    const auto encoding = static_cast<Encoding>(at);
    // Relies on the order of the enumerators: the single-byte sets stand together from Ibm866 to
    // XMacCyrillic, and XUserDefined comes after them as the loop's end. A single-byte set added
    // outside that range fails here until the bounds are changed.
    const bool single = encoding >= Encoding::Ibm866 && encoding <= Encoding::XMacCyrillic;
    EXPECT_EQ(SingleByteIndex(encoding) != nullptr, single) << at;
  }
}

TEST(NamedReference, FindsTheTerminatedFormsInTheirCase) {
  struct Row {
    // Written without the leading '&' but with the closing ';', which is part of the key.
    std::string_view name;
    // Empty means the name must not be found.
    std::string_view utf8;
    const char* why;
  };
  // The expected bytes are UTF-8. NotEqualTilde; gives U+2242 in three bytes and then the
  // combining U+0338 in two, so one name can yield five bytes; Afr; is the single code point
  // U+1D504 in four.
  const Row rows[] = {
      {"amp;", "&", "the ampersand"},
      {"nbsp;", "\xC2\xA0", "a character past ASCII, in two bytes"},
      {"NotEqualTilde;", "\xE2\x89\x82\xCC\xB8", "two code points"},
      {"CounterClockwiseContourIntegral;", "\xE2\x88\xB3", "the longest name"},
      {"Afr;", "\xF0\x9D\x94\x84", "past the Basic Multilingual Plane"},
      {"AElig;", "\xC3\x86", "the first in byte order"},
      {"zwnj;", "\xE2\x80\x8C", "the last in byte order"},
      {"AMP;", "&", "a capitalised form the standard lists"},
      {"amp", "", "the form without ';' is not read"},
      {"Amp;", "", "case counts"},
      {"NBSP;", "", "case counts"},
      {"am;", "", "a prefix of a name"},
      {"amp;;", "", "more after the ';'"},
      {";", "", "no name"},
      {"", "", "nothing"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(NamedReference(row.name), row.utf8) << row.name << ": " << row.why;
}

}  // namespace
}  // namespace quillox
