#pragma once
// The one case mapping of the whole program. File names here are UTF-8, so only
// A-Z and a-z are mapped; a code-page mapping would break multi-byte sequences.

#include <string>
#include <string_view>

namespace quillox {

constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline void LowerInPlace(std::string& text) {
  for (char& c : text) c = AsciiLower(c);
}

inline void UpperInPlace(std::string& text) {
  for (char& c : text) c = AsciiUpper(c);
}

inline std::string Lowered(std::string_view text) {
  std::string out(text);
  LowerInPlace(out);
  return out;
}

}  // namespace quillox
