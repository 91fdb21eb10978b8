#pragma once
// Short texts (up to eight bytes) packed into one integer, and a table over such keys
// built at compile time, so a tag or an entity of a page is looked up by comparing
// integers rather than texts.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "discovery/ascii_case.h"

namespace quillox {

inline constexpr std::size_t kPackedKeyBytes = 8;

// Byte c in the place it has at position `at` (below eight) of a packed key.
constexpr std::uint64_t PackedByte(char c, std::size_t at) {
  return std::uint64_t{static_cast<unsigned char>(c)} << (8 * at);
}

// The first eight bytes of a text, zero-padded. Texts that may hold a zero byte or run
// longer must keep their length beside the key.
constexpr std::uint64_t PackKey(std::string_view text) {
  std::uint64_t key = 0;
  const std::size_t count = text.size() < kPackedKeyBytes ? text.size() : kPackedKeyBytes;
  for (std::size_t i = 0; i < count; ++i) key |= PackedByte(text[i], i);
  return key;
}

// PackKey of the first size (at most eight) bytes, upper-cased as AsciiUpper does.
constexpr std::uint64_t PackUpperKey(const char* bytes, std::size_t size) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < size; ++i) key |= PackedByte(AsciiUpper(bytes[i]), i);
  return key;
}

// Entries hashed into a quarter-full table once, at compile time: a lookup is one
// multiply and, nearly always, one comparison. It runs once per tag or entity.
// Whole run over the Rust manual, one worker: 0.67 s against 0.85 s looping over the rows.
template <typename Value, std::size_t N>
class PackedKeyTable {
 public:
  struct Entry {
    std::uint64_t key;
    Value value;
  };

  constexpr explicit PackedKeyTable(const std::array<Entry, N>& entries) {
    for (const Entry& entry : entries) {
      std::size_t slot = Home(entry.key);
      for (; used_[slot]; slot = Next(slot)) {
        if (slots_[slot].key == entry.key) distinct_ = false;
      }
      used_[slot] = true;
      slots_[slot] = entry;
    }
  }

  // False when two entries share a key; checked by a static_assert where a table is built.
  constexpr bool Distinct() const { return distinct_; }

  constexpr const Value* Find(std::uint64_t key) const {
    for (std::size_t slot = Home(key); used_[slot]; slot = Next(slot)) {
      if (slots_[slot].key == key) return &slots_[slot].value;
    }
    return nullptr;
  }

 private:
  static constexpr std::size_t kSlots = std::bit_ceil(4 * N);
  // Odd, with its bits spread, so keys that differ in any byte land apart.
  static constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

  static constexpr std::size_t Home(std::uint64_t key) {
    return static_cast<std::size_t>((key * kMultiplier) >> (64 - std::countr_zero(kSlots)));
  }
  static constexpr std::size_t Next(std::size_t slot) { return (slot + 1) & (kSlots - 1); }

  std::array<Entry, kSlots> slots_{};
  std::array<bool, kSlots> used_{};
  bool distinct_ = true;
};

}  // namespace quillox
