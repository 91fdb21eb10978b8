#include "engine/text_decoder.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include <iconv.h>

namespace quillox {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// glibc's names for the CJK encodings: the Windows code pages the Encoding Standard's
// tables follow where a plain name would lack their extensions.
const char* IconvName(Encoding encoding) {
  switch (encoding) {
    case Encoding::ShiftJis:
      return "CP932";
    case Encoding::EucJp:
      return "EUC-JP";
    case Encoding::Iso2022Jp:
      return "ISO-2022-JP";
    case Encoding::Gbk:
    case Encoding::Gb18030:
      return "GB18030";
    case Encoding::Big5:
      return "BIG5-HKSCS";
    case Encoding::EucKr:
      return "CP949";
    default:
      return nullptr;
  }
}

std::string_view MarkOf(Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8:
      return "\xEF\xBB\xBF";
    case Encoding::Utf16Be:
      return "\xFE\xFF";
    case Encoding::Utf16Le:
      return "\xFF\xFE";
    default:
      return {};
  }
}

}  // namespace

std::size_t PutUtf8(char* to, char32_t c) {
  if (c < 0x80) {
    to[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    to[0] = static_cast<char>(0xC0 | (c >> 6));
    to[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    to[0] = static_cast<char>(0xE0 | (c >> 12));
    to[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    to[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  to[0] = static_cast<char>(0xF0 | (c >> 18));
  to[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  to[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  to[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  char bytes[4];
  out.append(bytes, PutUtf8(bytes, codePoint));
}

TextDecoder::~TextDecoder() {
  if (iconv_ != nullptr) iconv_close(static_cast<iconv_t>(iconv_));
}

bool TextDecoder::Comparable(Encoding encoding) { return IconvName(encoding) == nullptr; }

void TextDecoder::Begin(DecoderState& state, Encoding encoding) {
  state = DecoderState();
  state.encoding = encoding;
  const char* name = IconvName(encoding);
  if (name == nullptr) return;
  if (iconv_ != nullptr && iconvFor_ != encoding) {
    iconv_close(static_cast<iconv_t>(iconv_));
    iconv_ = nullptr;
  }
  if (iconv_ == nullptr) {
    const iconv_t cd = iconv_open("UTF-8", name);
    // glibc has every one of these; without its converters (a stripped system) the
    // page reads as windows-1252 rather than not at all.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      state.encoding = Encoding::Windows1252;
      return;
    }
    iconv_ = cd;
    iconvFor_ = encoding;
  } else {
    iconv(static_cast<iconv_t>(iconv_), nullptr, nullptr, nullptr, nullptr);
  }
}

std::size_t TextDecoder::Decode(DecoderState& state, const char* bytes, std::size_t count,
                               std::string& buffer) {
  return Append(state, bytes, count, buffer, 0);
}

std::size_t TextDecoder::Append(DecoderState& state, const char* bytes, std::size_t count,
                               std::string& buffer, std::size_t used) {
  if (state.atStart) {
    const std::string_view mark = MarkOf(state.encoding);
    while (count > 0 && state.markHeld < mark.size() && *bytes == mark[state.markHeld]) {
      ++state.markHeld;
      ++bytes;
      --count;
    }
    if (!mark.empty() && state.markHeld == mark.size()) {
      state.atStart = false;  // the mark goes
    } else if (count > 0 || mark.empty()) {
      // Not a mark after all: what looked like its start is text.
      state.atStart = false;
      const std::uint8_t held = state.markHeld;
      state.markHeld = 0;
      if (held > 0) used = Append(state, mark.data(), held, buffer, used);
    } else {
      return used;  // still undecided
    }
  }
  if (count == 0) return used;
  if (IconvName(state.encoding) != nullptr) {
    return DecodeByIconv(state, bytes, count, buffer, used);
  }
  return DecodeBytes(state, reinterpret_cast<const unsigned char*>(bytes), count, buffer, used);
}

std::size_t TextDecoder::DecodeBytes(DecoderState& s, const unsigned char* in, std::size_t count,
                                    std::string& buffer, std::size_t used) {
  // Room for the worst case, three bytes of UTF-8 per byte read (a lone byte's
  // U+FFFD), plus what a code point held from the last piece may add.
  if (buffer.size() < used + 3 * count + 8) buffer.resize(used + 3 * count + 8);
  char* const base = buffer.data();
  char* to = base + used;
  const char16_t* const index = SingleByteIndex(s.encoding);
  std::size_t i = 0;
  switch (s.encoding) {
    case Encoding::Utf8:
      while (i < count) {
        if (s.needed == 0) {
          // Runs of ASCII in eight-byte steps: most of a page is markup.
          while (i + 8 <= count) {
            std::uint64_t word;
            std::memcpy(&word, in + i, 8);
            if (word & 0x8080808080808080ull) break;
            std::memcpy(to, in + i, 8);
            to += 8;
            i += 8;
          }
          if (i == count) break;
          const unsigned char b = in[i++];
          if (b < 0x80) {
            *to++ = static_cast<char>(b);
          } else if (b >= 0xC2 && b <= 0xDF) {
            s.needed = 1;
            s.codePoint = b & 0x1F;
          } else if (b >= 0xE0 && b <= 0xEF) {
            if (b == 0xE0) s.lower = 0xA0;
            if (b == 0xED) s.upper = 0x9F;
            s.needed = 2;
            s.codePoint = b & 0x0F;
          } else if (b >= 0xF0 && b <= 0xF4) {
            if (b == 0xF0) s.lower = 0x90;
            if (b == 0xF4) s.upper = 0x8F;
            s.needed = 3;
            s.codePoint = b & 0x07;
          } else {
            to += PutUtf8(to, kReplacement);
          }
          continue;
        }
        const unsigned char b = in[i];
        if (b < s.lower || b > s.upper) {
          // The sequence breaks off: one U+FFFD, and this byte starts afresh.
          s.needed = 0;
          s.codePoint = 0;
          s.lower = 0x80;
          s.upper = 0xBF;
          to += PutUtf8(to, kReplacement);
          continue;
        }
        ++i;
        s.lower = 0x80;
        s.upper = 0xBF;
        s.codePoint = (s.codePoint << 6) | (b & 0x3F);
        if (--s.needed == 0) {
          to += PutUtf8(to, s.codePoint);
          s.codePoint = 0;
        }
      }
      break;
    case Encoding::Utf16Be:
    case Encoding::Utf16Le:
      for (; i < count; ++i) {
        if (s.leadByte < 0) {
          s.leadByte = in[i];
          continue;
        }
        const char16_t unit = s.encoding == Encoding::Utf16Le
                                  ? static_cast<char16_t>((in[i] << 8) | s.leadByte)
                                  : static_cast<char16_t>((s.leadByte << 8) | in[i]);
        s.leadByte = -1;
        if (s.leadSurrogate != 0) {
          const char16_t lead = s.leadSurrogate;
          s.leadSurrogate = 0;
          if (unit >= 0xDC00 && unit <= 0xDFFF) {
            to += PutUtf8(to, 0x10000 + ((char32_t{lead} - 0xD800) << 10) + (unit - 0xDC00));
            continue;
          }
          // The lead had no trail: one U+FFFD, and this unit is read on its own.
          to += PutUtf8(to, kReplacement);
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          s.leadSurrogate = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
          to += PutUtf8(to, kReplacement);
        } else {
          to += PutUtf8(to, unit);
        }
      }
      break;
    case Encoding::XUserDefined:
      for (; i < count; ++i) to += PutUtf8(to, in[i] < 0x80 ? in[i] : 0xF780 + in[i] - 0x80);
      break;
    case Encoding::Replacement:
      // The whole page is one error.
      if (!s.replaced) to += PutUtf8(to, kReplacement);
      s.replaced = true;
      break;
    default:
      for (; i < count; ++i) {
        const unsigned char b = in[i];
        const char32_t c = b < 0x80 ? b : index != nullptr ? index[b - 0x80] : 0;
        to += PutUtf8(to, b < 0x80 || c != 0 ? c : kReplacement);
      }
      break;
  }
  return static_cast<std::size_t>(to - base);
}

std::size_t TextDecoder::DecodeByIconv(DecoderState& state, const char* bytes, std::size_t count,
                                      std::string& buffer, std::size_t used) {
  // A sequence the last piece cut is put back in front; only then is the piece copied.
  std::string joined;
  if (!state.held.empty()) {
    joined = std::move(state.held) + std::string(bytes, count);
    state.held.clear();
    bytes = joined.data();
    count = joined.size();
  }
  const iconv_t cd = static_cast<iconv_t>(iconv_);
  char* in = const_cast<char*>(bytes);
  std::size_t inLeft = count;
  // Room for four bytes of UTF-8 per byte read, grown only when that is not enough,
  // so a page of errors costs no more than one without.
  if (buffer.size() < used + 4 * inLeft + 16) buffer.resize(used + 4 * inLeft + 16);
  while (inLeft > 0) {
    char* to = buffer.data() + used;
    std::size_t room = buffer.size() - used;
    const std::size_t result = iconv(cd, &in, &inLeft, &to, &room);
    const int error = errno;
    used = buffer.size() - room;
    if (result != static_cast<std::size_t>(-1)) break;
    if (error == EILSEQ) {
      // One U+FFFD for the sequence's first byte; the next one starts afresh.
      if (buffer.size() - used < 3) buffer.resize(used + 4 * inLeft + 16);
      used += PutUtf8(buffer.data() + used, kReplacement);
      ++in;
      --inLeft;
    } else if (error == EINVAL) {
      state.held.assign(in, inLeft);
      break;
    } else if (error == E2BIG) {
      buffer.resize(buffer.size() + 4 * inLeft + 16);
    } else {
      break;
    }
  }
  return used;
}

std::size_t TextDecoder::Finish(DecoderState& state, std::string& buffer) {
  std::size_t used = 0;
  if (state.atStart && state.markHeld > 0) {
    const std::uint8_t held = state.markHeld;
    state.atStart = false;
    state.markHeld = 0;
    used = Append(state, MarkOf(state.encoding).data(), held, buffer, used);
  }
  if (IconvName(state.encoding) != nullptr && iconv_ != nullptr) {
    // Whatever a converter keeps back for its shift state comes out now.
    char tail[32];
    char* to = tail;
    std::size_t room = sizeof tail;
    iconv(static_cast<iconv_t>(iconv_), nullptr, nullptr, &to, &room);
    const std::size_t given = static_cast<std::size_t>(to - tail);
    if (buffer.size() < used + given) buffer.resize(used + given);
    std::memcpy(buffer.data() + used, tail, given);
    used += given;
  }
  if (state.needed != 0 || state.leadByte >= 0 || state.leadSurrogate != 0 || !state.held.empty()) {
    if (buffer.size() < used + 3) buffer.resize(used + 3);
    used += PutUtf8(buffer.data() + used, kReplacement);
  }
  state.needed = 0;
  state.leadByte = -1;
  state.leadSurrogate = 0;
  state.held.clear();
  return used;
}

}  // namespace quillox
