#pragma once
// One class per byte value, so the converter's hot loops test a single table entry
// per byte and can copy runs of ordinary bytes in one write.

#include <array>
#include <cstdint>

namespace quillox {

enum ByteClass : std::uint8_t {
  kOrdinary = 0,
  kTagOpen = 1 << 0,     // '<'
  kAmpersand = 1 << 1,   // '&'
  kTab = 1 << 2,         // 0x09
  kCarriage = 1 << 3,    // 0x0D
  kLineFeed = 1 << 4,    // 0x0A
  kCloserLead = 1 << 5,  // '?' and '%': the first byte of a server block closer
  kTagClose = 1 << 6,    // '>'
  kZero = 1 << 7,        // 0x00
};

inline constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> table{};
  table[static_cast<unsigned char>('<')] = kTagOpen;
  table[static_cast<unsigned char>('&')] = kAmpersand;
  table[0x09] = kTab;
  table[0x0D] = kCarriage;
  table[0x0A] = kLineFeed;
  table[static_cast<unsigned char>('?')] = kCloserLead;
  table[static_cast<unsigned char>('%')] = kCloserLead;
  table[static_cast<unsigned char>('>')] = kTagClose;
  table[0x00] = kZero;
  return table;
}();

inline std::uint8_t ClassOf(char c) { return kByteClass[static_cast<unsigned char>(c)]; }

}  // namespace quillox
