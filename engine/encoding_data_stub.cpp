// A stand-in for the generated tables: a few labels and windows-1252's index, enough
// for the tests.
#include <array>
#include <utility>

#include "engine/encoding_data.h"

namespace quillox {

// Compares the label byte for byte with each row in turn, so «Latin1» or a label with a space left
// on it finds nothing. Several labels may give one encoding: «ascii» and «latin1» both come out as
// Windows1252.
std::optional<Encoding> EncodingForLabel(std::string_view label) {
  // The count must match the rows: with a larger one the spare pairs would be an empty name with
  // Utf8, the enum's zero value, and an empty label would match them.
  static constexpr std::array<std::pair<std::string_view, Encoding>, 25> kLabels = {{
      {"utf-8", Encoding::Utf8},
      {"utf8", Encoding::Utf8},
      {"unicode-1-1-utf-8", Encoding::Utf8},
      {"iso-8859-1", Encoding::Windows1252},
      {"latin1", Encoding::Windows1252},
      {"ascii", Encoding::Windows1252},
      {"us-ascii", Encoding::Windows1252},
      {"windows-1252", Encoding::Windows1252},
      {"cp1252", Encoding::Windows1252},
      {"utf-16", Encoding::Utf16Le},
      {"utf-16le", Encoding::Utf16Le},
      {"utf-16be", Encoding::Utf16Be},
      {"shift_jis", Encoding::ShiftJis},
      {"sjis", Encoding::ShiftJis},
      {"euc-jp", Encoding::EucJp},
      {"iso-2022-jp", Encoding::Iso2022Jp},
      {"gbk", Encoding::Gbk},
      {"gb2312", Encoding::Gbk},
      {"gb18030", Encoding::Gb18030},
      {"big5", Encoding::Big5},
      {"euc-kr", Encoding::EucKr},
      {"x-user-defined", Encoding::XUserDefined},
      {"iso-2022-kr", Encoding::Replacement},
      {"koi8-r", Encoding::Koi8R},
      {"windows-1251", Encoding::Windows1251},
  }};
  for (const auto& [name, encoding] : kLabels) {
    if (name == label) return encoding;
  }
  return std::nullopt;
}

// The tables are static, so the pointer stays valid after the call and the caller frees nothing.
const char16_t* SingleByteIndex(Encoding encoding) {
  // Indexed by the byte less 0x80: byte 0x99 is pointer 25, giving 0x2122. From 0xA0 on each entry
  // equals its byte, and 0x81, 0x8D, 0x8F, 0x90 and 0x9D also map to themselves, so no entry here
  // is 0.
  static constexpr char16_t kWindows1252[128] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
      0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
      0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
      0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
      0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
      0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
      0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
      0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
      0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
      0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
      0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
      0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
      0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
  };
  // koi8-r and windows-1251 stand in for the other single-byte encodings with an empty
  // index: every byte of 0x80 and over is an error.
  static constexpr char16_t kNone[128] = {};
  switch (encoding) {
    case Encoding::Windows1252:
      return kWindows1252;
    case Encoding::Koi8R:
    case Encoding::Windows1251:
      return kNone;
    // Utf8 or Gbk, for instance, ends here, so a caller must test the pointer before it indexes; a
    // table of zeros is a different answer from no table.
    default:
      return nullptr;
  }
}

}  // namespace quillox
