#pragma once
// The Encoding Standard's names and single-byte tables, as the pages' own character sets
// are read. The data is generated (engine/encoding_data.cpp) from the standard's own files.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillox {

// The Encoding Standard's encodings, in its order.
enum class Encoding : std::uint8_t {
  Utf8,
  Ibm866, Iso8859_2, Iso8859_3, Iso8859_4, Iso8859_5, Iso8859_6, Iso8859_7, Iso8859_8,
  Iso8859_8I, Iso8859_10, Iso8859_13, Iso8859_14, Iso8859_15, Iso8859_16, Koi8R, Koi8U,
  Macintosh, Windows874, Windows1250, Windows1251, Windows1252, Windows1253, Windows1254,
  Windows1255, Windows1256, Windows1257, Windows1258, XMacCyrillic,
  Gbk, Gb18030, Big5, EucJp, Iso2022Jp, ShiftJis, EucKr,
  Replacement, Utf16Be, Utf16Le, XUserDefined,
};

// The label table. `label` has had ASCII whitespace stripped and ASCII letters lowered by the
// caller; nullopt when the standard has no such label.
std::optional<Encoding> EncodingForLabel(std::string_view label);

// For a single-byte encoding, the code points of bytes 0x80-0xFF (index pointers 0-127), 0 where
// the index has none; nullptr for any other encoding.
const char16_t* SingleByteIndex(Encoding encoding);

}  // namespace quillox
