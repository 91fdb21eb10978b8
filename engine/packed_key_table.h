#pragma once
// Short texts (up to eight bytes) packed into one integer, and a fixed open-addressing
// table over such keys built at compile time. The tag and entity lookups run once per
// tag or entity of a page, so each is one multiply and, nearly always, one comparison.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quillox {

inline constexpr std::size_t kPackedKeyBytes = 8;

// Byte c in the place it has at position `at` (below eight) of a packed key.
constexpr std::uint64_t PackedByte(char c, std::size_t at) {
  return std::uint64_t{static_cast<unsigned char>(c)} << (8 * at);
}

// The first eight bytes of a text, little-endian, zero-padded. Texts that may hold a
// zero byte or run longer must keep their length beside the key.
constexpr std::uint64_t PackKey(std::string_view text) {
  std::uint64_t key = 0;
  const std::size_t count = text.size() < kPackedKeyBytes ? text.size() : kPackedKeyBytes;
  for (std::size_t i = 0; i < count; ++i) {
    key |= PackedByte(text[i], i);
  }
  return key;
}

// PackKey of the first size (at most eight) bytes, upper-cased as AsciiUpper does.
// Reads eight bytes, so eight must exist from bytes on.
inline std::uint64_t PackUpperKey(const char* bytes, std::size_t size) {
  if constexpr (std::endian::native != std::endian::little) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      key |= std::uint64_t{c >= 'a' && c <= 'z' ? c - 0x20u : c} << (8 * i);
    }
    return key;
  } else {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    std::uint64_t key;
    std::memcpy(&key, bytes, sizeof key);
    if (size < kPackedKeyBytes) key &= (std::uint64_t{1} << (8 * size)) - 1;
    // Per byte at once: bit 7 of low7 + (0x80 - 'a') is set from 'a' up, bit 7 of
    // low7 + (0x80 - 'z' - 1) from past 'z' up; bytes above 0x7F never change.
    const std::uint64_t low7 = key & (0x7F * kOnes);
    const std::uint64_t fromA = low7 + (0x80 - 'a') * kOnes;
    const std::uint64_t pastZ = low7 + (0x80 - 'z' - 1) * kOnes;
    const std::uint64_t lower = (fromA ^ pastZ) & ~key & (0x80 * kOnes);
    return key ^ (lower >> 2);
  }
}

template <typename Value, std::size_t Slots>
class PackedKeyTable {
  static_assert((Slots & (Slots - 1)) == 0, "the slot count must be a power of two");

 public:
  struct Entry {
    std::uint64_t key;
    Value value;
  };

  // With attempts above one, looks for a multiplier that puts every entry in its own
  // home slot, so a lookup is one probe with no loop; when none is found (or only one
  // attempt is allowed, as a large table would cost the compiler too much) the first
  // multiplier is kept and lookups probe on.
  template <std::size_t N>
  constexpr explicit PackedKeyTable(const std::array<Entry, N>& entries, int attempts = 1) {
    static_assert(2 * N <= Slots, "keep the table at most half full");
    std::uint64_t multiplier = kFirstMultiplier;
    for (int attempt = 0; attempt < attempts; ++attempt) {
      if (Build(entries, multiplier) && direct_) return;
      multiplier += kMultiplierStep;
    }
    Build(entries, kFirstMultiplier);
  }

  // False when two entries share a key; checked by a static_assert where a table is built.
  constexpr bool Distinct() const { return distinct_; }

  // True when every entry sits in its home slot, so a lookup is a single probe.
  constexpr bool Direct() const { return direct_; }

  constexpr const Value* Find(std::uint64_t key) const {
    std::size_t slot = Home(key);
    if (direct_) {
      const bool hit = used_[slot] && slots_[slot].key == key;
      return hit ? &slots_[slot].value : nullptr;
    }
    for (; used_[slot]; slot = (slot + 1) & (Slots - 1)) {
      if (slots_[slot].key == key) return &slots_[slot].value;
    }
    return nullptr;
  }

 private:
  static constexpr std::uint64_t kFirstMultiplier = 0x9E3779B97F4A7C15ull;
  static constexpr std::uint64_t kMultiplierStep = 0x2545F4914F6CDD1Eull;  // even: stays odd

  template <std::size_t N>
  constexpr bool Build(const std::array<Entry, N>& entries, std::uint64_t multiplier) {
    multiplier_ = multiplier;
    slots_ = {};
    used_ = {};
    direct_ = true;
    distinct_ = true;
    for (const Entry& entry : entries) {
      std::size_t slot = Home(entry.key);
      while (used_[slot]) {
        if (slots_[slot].key == entry.key) distinct_ = false;
        direct_ = false;
        slot = (slot + 1) & (Slots - 1);
      }
      used_[slot] = true;
      slots_[slot] = entry;
    }
    return distinct_;
  }

  constexpr std::size_t Home(std::uint64_t key) const {
    constexpr unsigned kShift = 64 - std::countr_zero(Slots);
    return static_cast<std::size_t>((key * multiplier_) >> kShift);
  }

  std::array<Entry, Slots> slots_{};
  std::array<bool, Slots> used_{};
  std::uint64_t multiplier_ = kFirstMultiplier;
  bool direct_ = true;
  bool distinct_ = true;
};

}  // namespace quillox
