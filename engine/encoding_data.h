#pragma once
// The Encoding Standard's data: its encodings, in the standard's order, the labels
// that name them, and the indexes of the single-byte ones.

#include <optional>
#include <string_view>

namespace quillox {

enum class Encoding {
  Utf8,
  Ibm866,
  Iso8859_2,
  Iso8859_3,
  Iso8859_4,
  Iso8859_5,
  Iso8859_6,
  Iso8859_7,
  Iso8859_8,
  Iso8859_8I,
  Iso8859_10,
  Iso8859_13,
  Iso8859_14,
  Iso8859_15,
  Iso8859_16,
  Koi8R,
  Koi8U,
  Macintosh,
  Windows874,
  Windows1250,
  Windows1251,
  Windows1252,
  Windows1253,
  Windows1254,
  Windows1255,
  Windows1256,
  Windows1257,
  Windows1258,
  XMacCyrillic,
  Gbk,
  Gb18030,
  Big5,
  EucJp,
  Iso2022Jp,
  ShiftJis,
  EucKr,
  Replacement,
  Utf16Be,
  Utf16Le,
  XUserDefined,
};

// The encoding a label names; the label already stripped of whitespace and lowered.
std::optional<Encoding> EncodingForLabel(std::string_view label);

// The code points of bytes 0x80-0xFF (0 where the index has none), or nullptr when
// the encoding is not a single-byte one.
const char16_t* SingleByteIndex(Encoding encoding);

}  // namespace quillox
