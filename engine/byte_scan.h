#pragma once
// Finds the next byte whose class is in a mask. Runs of ordinary bytes are what a page
// is mostly made of, so they are passed over sixteen at a time where the processor
// allows it; the bytes to stop at are read from the class table at compile time, so
// the table stays the one place that says which byte is which.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/byte_class.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillox {

namespace byte_scan_detail {

template <std::uint8_t Mask>
constexpr std::size_t kStopCount = [] {
  std::size_t count = 0;
  for (unsigned b = 0; b < 256; ++b) {
    if (kByteClass[b] & Mask) ++count;
  }
  return count;
}();

template <std::uint8_t Mask>
constexpr auto kStopList = [] {
  std::array<char, kStopCount<Mask>> list{};
  std::size_t count = 0;
  for (unsigned b = 0; b < 256; ++b) {
    if (kByteClass[b] & Mask) list[count++] = static_cast<char>(b);
  }
  return list;
}();

#if defined(__SSE2__)
// One exact comparison per stop byte: the masks hold at most eight, and an exact hit
// needs no second look at the table before the scan can stop.
template <std::uint8_t Mask, std::size_t... I>
inline unsigned StopBits(__m128i chunk, std::index_sequence<I...>) {
  static_assert(sizeof...(I) <= 8, "more stop bytes would cost more than the table lookup saves");
  __m128i hits = _mm_setzero_si128();
  ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(kStopList<Mask>[I])))), ...);
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

}  // namespace byte_scan_detail

// The first position from i on (before end) whose byte's class meets Mask, or end.
template <std::uint8_t Mask>
inline std::size_t SkipOrdinary(const char* bytes, std::size_t i, std::size_t end) {
#if defined(__SSE2__)
  using namespace byte_scan_detail;
  constexpr auto indices = std::make_index_sequence<kStopCount<Mask>>{};
  while (end - i >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const unsigned bits = StopBits<Mask>(chunk, indices);
    if (bits != 0) return i + static_cast<std::size_t>(__builtin_ctz(bits));
    i += 16;
  }
#endif
  while (i < end && !(ClassOf(bytes[i]) & Mask)) ++i;
  return i;
}

}  // namespace quillox
