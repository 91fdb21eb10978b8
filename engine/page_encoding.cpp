#include "engine/page_encoding.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace quillox {

namespace {

bool IsSpace(unsigned char c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }
bool IsLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

// A label as the label table takes it: ASCII whitespace off both ends, lower case.
std::optional<Encoding> EncodingOfLabel(std::string_view label) {
  while (!label.empty() && IsSpace(static_cast<unsigned char>(label.front()))) label.remove_prefix(1);
  while (!label.empty() && IsSpace(static_cast<unsigned char>(label.back()))) label.remove_suffix(1);
  std::string lowered(label);
  for (char& c : lowered) c = Lower(c);
  return EncodingForLabel(lowered);
}

// A declaration cannot switch the page to an encoding its ASCII bytes would not
// survive: UTF-16 is read as UTF-8, x-user-defined as windows-1252.
Encoding Declared(Encoding encoding) {
  if (encoding == Encoding::Utf16Be || encoding == Encoding::Utf16Le) return Encoding::Utf8;
  if (encoding == Encoding::XUserDefined) return Encoding::Windows1252;
  return encoding;
}

// The prescan's walk over the head. Running past its end anywhere ends the walk
// without an answer (`Out`), and then only an XML declaration can still give one.
class Prescan {
 public:
  explicit Prescan(std::string_view head) : b_(head) {}

  // True with `found` set when a meta decided.
  bool Walk(Encoding& found) {
    while (at_ < b_.size()) {
      if (Starts("<!--")) {
        // To the first '>' preceded by two '-', which may be those of "<!--".
        std::size_t k = at_ + 4;
        while (k < b_.size() && !(b_[k] == '>' && b_[k - 1] == '-' && b_[k - 2] == '-')) ++k;
        if (k >= b_.size()) return false;
        at_ = k;
      } else if (StartsMeta()) {
        at_ += 5;
        const int result = Meta(found);
        if (result < 0) return false;
        if (result > 0) return true;
      } else if (StartsTag()) {
        while (at_ < b_.size() && !IsSpace(Byte()) && Byte() != '>') ++at_;
        if (at_ >= b_.size()) return false;
        Attribute attribute;
        int got;
        while ((got = GetAttribute(attribute)) > 0) {
        }
        if (got < 0) return false;
      } else if (Starts("<!") || Starts("</") || Starts("<?")) {
        const std::size_t close = b_.find('>', at_ + 1);
        if (close == std::string_view::npos) return false;
        at_ = close;
      }
      ++at_;
    }
    return false;
  }

 private:
  struct Attribute {
    std::string name;
    std::string value;
  };

  unsigned char Byte() const { return static_cast<unsigned char>(b_[at_]); }
  bool Starts(std::string_view text) const { return b_.substr(at_, text.size()) == text; }

  bool StartsMeta() const {
    if (b_.size() - at_ < 6 || b_[at_] != '<') return false;
    std::string word(b_.substr(at_ + 1, 4));
    for (char& c : word) c = Lower(c);
    const unsigned char after = static_cast<unsigned char>(b_[at_ + 5]);
    return word == "meta" && (IsSpace(after) || after == '/');
  }

  bool StartsTag() const {
    if (b_.size() - at_ < 2 || b_[at_] != '<') return false;
    const unsigned char next = static_cast<unsigned char>(b_[at_ + 1]);
    if (IsLetter(next)) return true;
    return next == '/' && b_.size() - at_ >= 3 && IsLetter(static_cast<unsigned char>(b_[at_ + 2]));
  }

  // 1 with a charset found, 0 to go on with the next byte, -1 out of bytes.
  int Meta(Encoding& found) {
    std::vector<std::string> seen;
    bool gotPragma = false;
    enum { kNull, kFalse, kTrue } needPragma = kNull;
    bool haveCharset = false;  // null until an attribute sets it
    std::optional<Encoding> charset;  // nullopt with haveCharset: failure
    Attribute attribute;
    for (;;) {
      const int got = GetAttribute(attribute);
      if (got < 0) return -1;
      if (got == 0) break;
      if (std::find(seen.begin(), seen.end(), attribute.name) != seen.end()) continue;
      seen.push_back(attribute.name);
      if (attribute.name == "http-equiv") {
        if (attribute.value == "content-type") gotPragma = true;
      } else if (attribute.name == "content") {
        const std::optional<Encoding> fromContent = EncodingOfContent(attribute.value);
        if (fromContent && !haveCharset) {
          charset = fromContent;
          haveCharset = true;
          needPragma = kTrue;
        }
      } else if (attribute.name == "charset") {
        charset = EncodingOfLabel(attribute.value);
        haveCharset = true;
        needPragma = kFalse;
      }
    }
    if (needPragma == kNull || (needPragma == kTrue && !gotPragma) || !charset) return 0;
    found = Declared(*charset);
    return 1;
  }

  // The HTML Standard's "get an attribute": 1 with one read, 0 when there is none
  // (at a '>'), -1 out of bytes. Names and values come out in lower case.
  int GetAttribute(Attribute& a) {
    a.name.clear();
    a.value.clear();
    while (at_ < b_.size() && (IsSpace(Byte()) || Byte() == '/')) ++at_;
    if (at_ >= b_.size()) return -1;
    if (Byte() == '>') return 0;
    for (;;) {
      if (at_ >= b_.size()) return -1;
      const char c = b_[at_];
      if (c == '=' && !a.name.empty()) {
        ++at_;
        return Value(a);
      }
      if (IsSpace(static_cast<unsigned char>(c))) break;
      if (c == '/' || c == '>') return 1;
      a.name.push_back(Lower(c));
      ++at_;
    }
    while (at_ < b_.size() && IsSpace(Byte())) ++at_;
    if (at_ >= b_.size()) return -1;
    if (Byte() != '=') return 1;
    ++at_;
    return Value(a);
  }

  int Value(Attribute& a) {
    while (at_ < b_.size() && IsSpace(Byte())) ++at_;
    if (at_ >= b_.size()) return -1;
    const char first = b_[at_];
    if (first == '"' || first == '\'') {
      for (++at_; at_ < b_.size(); ++at_) {
        if (b_[at_] == first) {
          ++at_;
          return 1;
        }
        a.value.push_back(Lower(b_[at_]));
      }
      return -1;
    }
    if (first == '>') return 1;
    a.value.push_back(Lower(first));
    for (++at_; at_ < b_.size(); ++at_) {
      if (IsSpace(Byte()) || Byte() == '>') return 1;
      a.value.push_back(Lower(b_[at_]));
    }
    return -1;
  }

  // "charset", spaces, '=', spaces, then a quoted label or one up to a space or ';'
  // (the value is already in lower case).
  static std::optional<Encoding> EncodingOfContent(std::string_view s) {
    std::size_t at = 0;
    for (;;) {
      const std::size_t hit = s.find("charset", at);
      if (hit == std::string_view::npos) return std::nullopt;
      at = hit + 7;
      while (at < s.size() && IsSpace(static_cast<unsigned char>(s[at]))) ++at;
      if (at < s.size() && s[at] == '=') break;
    }
    ++at;
    while (at < s.size() && IsSpace(static_cast<unsigned char>(s[at]))) ++at;
    if (at >= s.size()) return std::nullopt;
    if (s[at] == '"' || s[at] == '\'') {
      const std::size_t close = s.find(s[at], at + 1);
      if (close == std::string_view::npos) return std::nullopt;
      return EncodingOfLabel(s.substr(at + 1, close - at - 1));
    }
    std::size_t end = at;
    while (end < s.size() && !IsSpace(static_cast<unsigned char>(s[end])) && s[end] != ';') ++end;
    return EncodingOfLabel(s.substr(at, end - at));
  }

  std::string_view b_;
  std::size_t at_ = 0;
};

// An XML declaration's encoding, looked for when the walk found no meta.
std::optional<Encoding> XmlEncoding(std::string_view b) {
  if (b.substr(0, 5) != "<?xml" || b.find('>') == std::string_view::npos) return std::nullopt;
  std::size_t at = b.find("encoding");
  if (at == std::string_view::npos) return std::nullopt;
  at += 8;
  while (at < b.size() && static_cast<unsigned char>(b[at]) <= 0x20) ++at;
  if (at >= b.size() || b[at] != '=') return std::nullopt;
  ++at;
  while (at < b.size() && static_cast<unsigned char>(b[at]) <= 0x20) ++at;
  if (at >= b.size() || (b[at] != '"' && b[at] != '\'')) return std::nullopt;
  const std::size_t close = b.find(b[at], at + 1);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view label = b.substr(at + 1, close - at - 1);
  for (char c : label) {
    if (static_cast<unsigned char>(c) <= 0x20) return std::nullopt;
  }
  std::string lowered(label);
  for (char& c : lowered) c = Lower(c);
  const std::optional<Encoding> encoding = EncodingForLabel(lowered);
  if (!encoding) return std::nullopt;
  return encoding == Encoding::Utf16Be || encoding == Encoding::Utf16Le ? Encoding::Utf8 : *encoding;
}

}  // namespace

std::optional<Encoding> EncodingOfMark(std::string_view head) {
  if (head.substr(0, 3) == "\xEF\xBB\xBF") return Encoding::Utf8;
  if (head.substr(0, 2) == "\xFE\xFF") return Encoding::Utf16Be;
  if (head.substr(0, 2) == "\xFF\xFE") return Encoding::Utf16Le;
  return std::nullopt;
}

std::optional<Encoding> PrescanEncoding(std::string_view head) {
  head = head.substr(0, kPrescanBytes);
  if (head.substr(0, 6) == std::string_view("<\0?\0x\0", 6)) return Encoding::Utf16Le;
  if (head.substr(0, 6) == std::string_view("\0<\0?\0x", 6)) return Encoding::Utf16Be;
  Encoding found;
  if (Prescan(head).Walk(found)) return found;
  return XmlEncoding(head);
}

void Utf8Check::Feed(const char* bytes, std::size_t count) {
  std::size_t i = 0;
  while (i < count && !failed_) {
    // Eight ASCII bytes at a time: most of a page is ASCII, and the test reads the
    // whole of it.
    if (needed_ == 0) {
      while (i + 8 <= count) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if (word & 0x8080808080808080ull) break;
        i += 8;
      }
      if (i == count) break;
    }
    const unsigned char b = static_cast<unsigned char>(bytes[i++]);
    if (needed_ == 0) {
      if (b < 0x80) continue;
      high_ = true;
      if (b >= 0xC2 && b <= 0xDF) {
        needed_ = 1;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower_ = 0xA0;
        if (b == 0xED) upper_ = 0x9F;
        needed_ = 2;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower_ = 0x90;
        if (b == 0xF4) upper_ = 0x8F;
        needed_ = 3;
      } else {
        failed_ = true;
      }
      continue;
    }
    if (b < lower_ || b > upper_) {
      failed_ = true;
      continue;
    }
    lower_ = 0x80;
    upper_ = 0xBF;
    --needed_;
  }
}

Encoding DetectEncoding(std::string_view text, bool prescan) {
  if (const std::optional<Encoding> mark = EncodingOfMark(text)) return *mark;
  if (prescan) {
    if (const std::optional<Encoding> declared = PrescanEncoding(text)) return *declared;
  }
  Utf8Check check;
  check.Feed(text.data(), text.size());
  return check.WellFormed() && check.HasHighByte() ? Encoding::Utf8 : Encoding::Windows1252;
}

Encoding DetectPageEncoding(const RegularFile& file, char* scratch, std::size_t scratchSize) {
  const std::size_t headSize = static_cast<std::size_t>(std::min<std::uint64_t>(file.Length(), kPrescanBytes));
  char head[kPrescanBytes];
  const ssize_t got = headSize > 0 ? file.ReadFully(head, headSize, 0) : 0;
  // A page that cannot be read says so when it is converted; its encoding then
  // does not matter.
  if (got < 0) return Encoding::Windows1252;
  const std::string_view start(head, static_cast<std::size_t>(got));
  if (const std::optional<Encoding> mark = EncodingOfMark(start)) return *mark;
  if (const std::optional<Encoding> declared = PrescanEncoding(start)) return *declared;
  Utf8Check check;
  for (std::uint64_t offset = 0; offset < file.Length();) {
    const ssize_t n = file.ReadFully(scratch, scratchSize, offset);
    if (n <= 0) break;
    check.Feed(scratch, static_cast<std::size_t>(n));
    if (check.Failed()) break;  // nothing after an error can make it UTF-8
    offset += static_cast<std::uint64_t>(n);
  }
  return check.WellFormed() && check.HasHighByte() ? Encoding::Utf8 : Encoding::Windows1252;
}

}  // namespace quillox
