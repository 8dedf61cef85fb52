// Finding pairs of blanks in a text, many positions at a time: the text
// operations ask where the next pair is on every insert and delete, and
// on a full text the answer lies at its end or nowhere.
#pragma once

#include <cstdint>
#include <cstring>

#include "screen/text_area_ops.h"

namespace tq::text_area::pairs {

// One bit per byte for the eight positions from i that start a pair of
// blanks (a byte of m is zero where both it and the next are blanks).
inline uint64_t PairBits(const uint8_t* t, long i) {
  constexpr uint64_t kBlanks = 0x2020202020202020ULL, kLow = 0x7F7F7F7F7F7F7F7FULL;
  uint64_t a, b;
  std::memcpy(&a, t + i, 8);
  std::memcpy(&b, t + i + 1, 8);
  const uint64_t m = (a ^ kBlanks) | (b ^ kBlanks);
  return ~(((m & kLow) + kLow) | m | kLow);
}

// Pairs of blanks starting in [from, to), with to + 1 <= size.
inline long PairsIn(const uint8_t* t, long from, long to) {
  long count = 0;
  long i = from;
  // The bits sit at the top of their bytes: the multiply adds them up.
  for (; i + 8 <= to; i += 8)
    count += static_cast<long>(((PairBits(t, i) >> 7) * 0x0101010101010101ULL) >> 56);
  for (; i < to; ++i) count += IsBlank(t[i]) && IsBlank(t[i + 1]);
  return count;
}

// First i in [from, to) that starts a pair of blanks; `to` when none, with
// to + 1 <= size. Sixty-four positions at a time where they are compared,
// which is where a full text spends its searches.
inline long FirstPair(const uint8_t* t, long from, long to) {
  using Bytes16 = uint8_t __attribute__((vector_size(16)));
  const Bytes16 blanks = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                          ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  const auto pairs16 = [&](long i) {
    Bytes16 a, b;
    std::memcpy(&a, t + i, 16);
    std::memcpy(&b, t + i + 1, 16);
    return (a == blanks) & (b == blanks);
  };
  long i = from;
  for (; i + 64 <= to; i += 64) {
    const auto any = pairs16(i) | pairs16(i + 16) | pairs16(i + 32) | pairs16(i + 48);
    uint64_t halves[2];
    std::memcpy(halves, &any, 16);
    if (halves[0] | halves[1]) break;
  }
  for (; i + 16 <= to; i += 16) {
    const auto both = pairs16(i);
    uint64_t halves[2];
    std::memcpy(halves, &both, 16);
    if (halves[0] | halves[1]) break;
  }
  for (; i < to; ++i) {
    if (IsBlank(t[i]) && IsBlank(t[i + 1])) return i;
  }
  return to;
}

}  // namespace tq::text_area::pairs
