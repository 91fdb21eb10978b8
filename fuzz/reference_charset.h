#pragma once
// A book in one character set written literally for the fuzz oracle: the page decoded
// whole, code point by code point, as the Encoding Standard words its decoders (the
// CJK ones by iconv over the whole page); references read by their rules; the book
// encoded character by character, each one looked up in the windows-1252 index by a
// search of all 128 rows. Nothing here is shared with the engine's decoding or
// writing but the standards' data.

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <iconv.h>
#include <locale.h>

#include "engine/encoding_data.h"
#include "engine/named_references.h"

namespace quillox::fuzzing {

inline void AppendCodePoint(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

inline const char* ReferenceIconvName(Encoding e) {
  switch (e) {
    case Encoding::ShiftJis: return "CP932";
    case Encoding::EucJp: return "EUC-JP";
    case Encoding::Iso2022Jp: return "ISO-2022-JP";
    case Encoding::Gbk: return "GB18030";
    case Encoding::Gb18030: return "GB18030";
    case Encoding::Big5: return "BIG5-HKSCS";
    case Encoding::EucKr: return "CP949";
    default: return nullptr;
  }
}

// The whole page in UTF-8; its mark, when it has the one of its encoding, left out.
inline std::string DecodeLiterally(std::string_view page, Encoding e) {
  constexpr char32_t kError = 0xFFFD;
  std::string out;
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(page[i]); };
  if (e == Encoding::Utf8 && page.substr(0, 3) == "\xEF\xBB\xBF") page.remove_prefix(3);
  if (e == Encoding::Utf16Le && page.substr(0, 2) == "\xFF\xFE") page.remove_prefix(2);
  if (e == Encoding::Utf16Be && page.substr(0, 2) == "\xFE\xFF") page.remove_prefix(2);
  if (const char* name = ReferenceIconvName(e)) {
    iconv_t cd = iconv_open("UTF-8", name);
    char* in = const_cast<char*>(page.data());
    std::size_t left = page.size();
    while (left > 0) {
      char buffer[256];
      char* to = buffer;
      std::size_t room = sizeof buffer;
      const std::size_t result = iconv(cd, &in, &left, &to, &room);
      const int error = errno;
      out.append(buffer, static_cast<std::size_t>(to - buffer));
      if (result != static_cast<std::size_t>(-1)) break;
      if (error == EILSEQ) {
        AppendCodePoint(out, kError);
        ++in;
        --left;
      } else if (error == EINVAL) {
        AppendCodePoint(out, kError);
        break;
      }
    }
    iconv_close(cd);
    return out;
  }
  if (e == Encoding::Utf8) {
    unsigned needed = 0, seen = 0, lower = 0x80, upper = 0xBF;
    char32_t cp = 0;
    for (std::size_t i = 0; i < page.size();) {
      const unsigned b = byteAt(i);
      if (needed == 0) {
        ++i;
        if (b <= 0x7F) {
          AppendCodePoint(out, b);
        } else if (b >= 0xC2 && b <= 0xDF) {
          needed = 1;
          cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
          if (b == 0xE0) lower = 0xA0;
          if (b == 0xED) upper = 0x9F;
          needed = 2;
          cp = b & 0xF;
        } else if (b >= 0xF0 && b <= 0xF4) {
          if (b == 0xF0) lower = 0x90;
          if (b == 0xF4) upper = 0x8F;
          needed = 3;
          cp = b & 0x7;
        } else {
          AppendCodePoint(out, kError);
        }
        continue;
      }
      if (b < lower || b > upper) {
        cp = needed = seen = 0;
        lower = 0x80;
        upper = 0xBF;
        AppendCodePoint(out, kError);  // the byte is read again
        continue;
      }
      ++i;
      lower = 0x80;
      upper = 0xBF;
      cp = (cp << 6) | (b & 0x3F);
      if (++seen == needed) {
        AppendCodePoint(out, cp);
        cp = needed = seen = 0;
      }
    }
    if (needed != 0) AppendCodePoint(out, kError);
    return out;
  }
  if (e == Encoding::Utf16Le || e == Encoding::Utf16Be) {
    std::vector<unsigned> units;
    for (std::size_t i = 0; i + 1 < page.size(); i += 2) {
      units.push_back(e == Encoding::Utf16Le ? byteAt(i) | byteAt(i + 1) << 8 : byteAt(i) << 8 | byteAt(i + 1));
    }
    // A lead surrogate that the page's end cuts off and an odd last byte are one
    // error: the stream ends with something begun.
    bool cut = page.size() % 2 == 1;
    for (std::size_t k = 0; k < units.size(); ++k) {
      const unsigned u = units[k];
      if (u >= 0xD800 && u <= 0xDBFF) {
        if (k + 1 == units.size()) {
          cut = true;
        } else if (units[k + 1] >= 0xDC00 && units[k + 1] <= 0xDFFF) {
          AppendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (units[k + 1] - 0xDC00));
          ++k;
        } else {
          AppendCodePoint(out, kError);
        }
      } else if (u >= 0xDC00 && u <= 0xDFFF) {
        AppendCodePoint(out, kError);
      } else {
        AppendCodePoint(out, u);
      }
    }
    if (cut) AppendCodePoint(out, kError);
    return out;
  }
  if (e == Encoding::Replacement) {
    if (!page.empty()) AppendCodePoint(out, kError);
    return out;
  }
  for (std::size_t i = 0; i < page.size(); ++i) {
    const unsigned b = byteAt(i);
    if (b < 0x80) {
      AppendCodePoint(out, b);
    } else if (e == Encoding::XUserDefined) {
      AppendCodePoint(out, 0xF780 + b - 0x80);
    } else {
      const char16_t c = SingleByteIndex(e)[b - 0x80];
      AppendCodePoint(out, c == 0 ? kError : c);
    }
  }
  return out;
}

// What a reference gives, in UTF-8; empty for nothing.
inline std::string ReferenceLiterally(const std::string& text) {
  const bool decimal = text.size() >= 4 && text.compare(0, 2, "&#") == 0 &&
                       text.find_first_not_of("0123456789", 2) == text.size() - 1;
  const bool hex = text.size() >= 5 && (text.compare(0, 3, "&#x") == 0 || text.compare(0, 3, "&#X") == 0) &&
                   text.find_first_not_of("0123456789abcdefABCDEF", 3) == text.size() - 1;
  if (!decimal && !hex) return std::string(NamedReference(std::string_view(text).substr(1)));
  // Leading zeros first, so what is left is short enough to tell its size.
  std::size_t start = decimal ? 2 : 3;
  while (start < text.size() - 2 && text[start] == '0') ++start;
  const std::string digits = text.substr(start, text.size() - 1 - start);
  char32_t value = 0x110000;
  if (digits.size() <= 7) value = static_cast<char32_t>(std::stoul(digits, nullptr, decimal ? 10 : 16));
  std::string out;
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    AppendCodePoint(out, 0xFFFD);
  } else if (value >= 0x80 && value <= 0x9F) {
    const char16_t mapped = SingleByteIndex(Encoding::Windows1252)[value - 0x80];
    AppendCodePoint(out, mapped != 0 ? mapped : value);
  } else {
    AppendCodePoint(out, value);
  }
  return out;
}

// The code points of a UTF-8 text, and each one's own bytes.
inline std::vector<std::string> Characters(std::string_view utf8) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    out.emplace_back(utf8.substr(i, n));
    i += n;
  }
  return out;
}

inline char32_t CodePointOf(const std::string& c) {
  const unsigned char b = static_cast<unsigned char>(c[0]);
  if (c.size() == 1) return b;
  char32_t cp = b & (0xFF >> (c.size() + 1));
  for (std::size_t k = 1; k < c.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(c[k]) & 0x3F);
  return cp;
}

// The byte of a character in windows-1252's index, by a search of its rows; -1 if none.
inline int IndexByte(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  const char16_t* index = SingleByteIndex(Encoding::Windows1252);
  for (int b = 0x80; b <= 0xFF; ++b) {
    if (index[b - 0x80] == cp) return b;
  }
  return -1;
}

inline std::string TransliterateInC(const std::string& c) {
  const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const locale_t previous = uselocale(cLocale);
  iconv_t cd = iconv_open("WINDOWS-1252//TRANSLIT", "UTF-8");
  char* in = const_cast<char*>(c.data());
  std::size_t left = c.size();
  char buffer[64];
  char* to = buffer;
  std::size_t room = sizeof buffer;
  const std::size_t result = iconv(cd, &in, &left, &to, &room);
  iconv_close(cd);
  uselocale(previous);
  freelocale(cLocale);
  if (result == static_cast<std::size_t>(-1)) return "?";
  return std::string(buffer, static_cast<std::size_t>(to - buffer));
}

// A book text in windows-1252: a name whole or in its UTF-8, other text by character.
inline std::string ToWindows1252(std::string_view utf8, bool name) {
  const std::vector<std::string> characters = Characters(utf8);
  std::string out;
  if (name) {
    for (const std::string& c : characters) {
      if (IndexByte(CodePointOf(c)) < 0) return std::string(utf8);
    }
  }
  for (const std::string& c : characters) {
    const int byte = IndexByte(CodePointOf(c));
    out += byte >= 0 ? std::string(1, static_cast<char>(byte)) : TransliterateInC(c);
  }
  return out;
}

}  // namespace quillox::fuzzing
