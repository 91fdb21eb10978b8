#include "engine/book_encoder.h"

#include <array>
#include <cstdint>
#include <cstring>

#include <iconv.h>
#include <locale.h>

#include "engine/encoding_data.h"

namespace quillox {

namespace {

// The index's characters all lie below U+2123 (the trade mark sign), so one table by
// code point answers them.
constexpr char32_t kTableEnd = 0x2123;

const std::array<std::int16_t, kTableEnd>& ByteTable() {
  static const std::array<std::int16_t, kTableEnd> table = [] {
    std::array<std::int16_t, kTableEnd> bytes;
    bytes.fill(-1);
    for (char32_t c = 0; c < 0x80; ++c) bytes[c] = static_cast<std::int16_t>(c);
    const char16_t* index = SingleByteIndex(Encoding::Windows1252);
    for (int b = 0x80; b < 0x100; ++b) {
      if (index[b - 0x80] != 0 && index[b - 0x80] < kTableEnd) bytes[index[b - 0x80]] = static_cast<std::int16_t>(b);
    }
    return bytes;
  }();
  return table;
}

// The next character of a UTF-8 text at i (advanced past it); U+FFFD for a byte that
// begins no well-formed sequence, which the book's own texts never hold.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (length == 0 || i + length > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t c = length == 1 ? b : b & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += length;
  return c;
}

// Where the run of ASCII bytes from i ends, eight bytes a step: the book is mostly
// ASCII, and a byte at a time was a third of writing it (measured: the Rust book's
// 20 MB in windows-1252, 214 million instructions against 249 million).
std::size_t AsciiRunEnd(std::string_view s, std::size_t i) {
  while (i + 8 <= s.size()) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

// glibc's transliteration reads the thread's locale when it converts, so each thread
// pins the C locale around its calls.
class Transliteration {
 public:
  Transliteration() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {
    const locale_t previous = uselocale(c_);
    cd_ = iconv_open("WINDOWS-1252//TRANSLIT", "UTF-8");
    uselocale(previous);
  }
  ~Transliteration() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    if (c_ != static_cast<locale_t>(0)) freelocale(c_);
  }
  Transliteration(const Transliteration&) = delete;
  Transliteration& operator=(const Transliteration&) = delete;

  void Write(OutputSink& out, std::string_view character) {
    if (cd_ == reinterpret_cast<iconv_t>(-1) || c_ == static_cast<locale_t>(0)) {
      out.Put('?');
      return;
    }
    char given[32];
    char* in = const_cast<char*>(character.data());
    std::size_t inLeft = character.size();
    char* to = given;
    std::size_t room = sizeof given;
    const locale_t previous = uselocale(c_);
    const std::size_t result = iconv(cd_, &in, &inLeft, &to, &room);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    uselocale(previous);
    if (result == static_cast<std::size_t>(-1) || inLeft != 0) {
      out.Put('?');
    } else {
      out.Write(given, static_cast<std::size_t>(to - given));
    }
  }

 private:
  locale_t c_;
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

}  // namespace

int Windows1252Byte(char32_t codePoint) { return codePoint < kTableEnd ? ByteTable()[codePoint] : -1; }

bool FitsWindows1252(std::string_view utf8) {
  const auto& table = ByteTable();
  for (std::size_t i = AsciiRunEnd(utf8, 0); i < utf8.size(); i = AsciiRunEnd(utf8, i)) {
    const char32_t c = NextCodePoint(utf8, i);
    if (c >= kTableEnd || table[c] < 0) return false;
  }
  return true;
}

void WriteWindows1252(OutputSink& out, std::string_view utf8) {
  const auto& table = ByteTable();
  std::size_t i = 0;
  while (i < utf8.size()) {
    // ASCII, most of any book, in runs.
    const std::size_t run = AsciiRunEnd(utf8, i);
    out.Write(utf8.data() + i, run - i);
    if (run == utf8.size()) return;
    i = run;
    const char32_t c = NextCodePoint(utf8, i);
    if (c < kTableEnd && table[c] >= 0) {
      out.Put(static_cast<char>(table[c]));
    } else {
      thread_local Transliteration transliteration;
      transliteration.Write(out, utf8.substr(run, i - run));
    }
  }
}

}  // namespace quillox
