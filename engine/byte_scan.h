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

// Stop bytes below 0x20 are tested as one range, [0, the highest of them], which
// costs two instructions however many there are; a control byte in that range that
// is not a stop byte is rare in a page and is passed over after a look at the table.
template <std::uint8_t Mask>
constexpr int kHighestControl = [] {
  int highest = -1;
  for (int b = 0; b < 0x20; ++b) {
    if (kByteClass[b] & Mask) highest = b;
  }
  return highest;
}();

template <std::uint8_t Mask>
constexpr std::size_t kPrintableStops = [] {
  std::size_t count = 0;
  for (unsigned b = 0x20; b < 256; ++b) {
    if (kByteClass[b] & Mask) ++count;
  }
  return count;
}();

template <std::uint8_t Mask>
constexpr auto kPrintableStopList = [] {
  std::array<char, kPrintableStops<Mask>> list{};
  std::size_t count = 0;
  for (unsigned b = 0x20; b < 256; ++b) {
    if (kByteClass[b] & Mask) list[count++] = static_cast<char>(b);
  }
  return list;
}();

#if defined(__SSE2__)
template <std::uint8_t Mask, std::size_t... I>
inline unsigned CandidateBits(__m128i chunk, std::index_sequence<I...>) {
  __m128i hits = _mm_setzero_si128();
  if constexpr (kHighestControl<Mask> >= 0) {
    const __m128i ceiling = _mm_set1_epi8(static_cast<char>(kHighestControl<Mask>));
    hits = _mm_cmpeq_epi8(_mm_min_epu8(chunk, ceiling), chunk);
  }
  ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(kPrintableStopList<Mask>[I])))),
   ...);
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

}  // namespace byte_scan_detail

// The first position from i on (before end) whose byte's class meets Mask, or end.
template <std::uint8_t Mask>
inline std::size_t SkipOrdinary(const char* bytes, std::size_t i, std::size_t end) {
#if defined(__SSE2__)
  using namespace byte_scan_detail;
  constexpr auto indices = std::make_index_sequence<kPrintableStops<Mask>>{};
  while (end - i >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    unsigned bits = CandidateBits<Mask>(chunk, indices);
    while (bits != 0) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(bits));
      if (ClassOf(bytes[at]) & Mask) return at;
      bits &= bits - 1;
    }
    i += 16;
  }
#endif
  while (i < end && !(ClassOf(bytes[i]) & Mask)) ++i;
  return i;
}

}  // namespace quillox
