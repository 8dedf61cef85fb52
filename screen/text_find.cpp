/*
 * Finds words in a text stored without line breaks, where a line starts at each position divisible
 * by the width. The constructor folds the typed words once, and text characters go through the
 * same table when compared. Both public searches run Scan, which leaves the full comparison to
 * MatchAt.
 */
#include "screen/text_find.h"

#include <algorithm>
#include <array>

namespace tq {
namespace {

// Capitals of code page 437 with their small letters.
constexpr std::array<std::pair<uint8_t, uint8_t>, 10> kCp437Pairs{{
    {0x80, 0x87},  // C cedilla
    {0x9A, 0x81},  // U diaeresis
    {0x90, 0x82},  // E acute
    {0x8E, 0x84},  // A diaeresis
    {0x8F, 0x86},  // A ring
    {0x92, 0x91},  // AE
    {0x99, 0x94},  // O diaeresis
    {0xA5, 0xA4},  // N tilde
    {0xE4, 0xE5},  // sigma
    {0xE8, 0xED},  // phi
}};

constexpr std::array<uint8_t, 256> MakeFoldTable() {
  std::array<uint8_t, 256> t{};
  // Each character first stands for itself, so those without a listed small letter stay unchanged.
  for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<size_t>(c)] = static_cast<uint8_t>(c + 32);
  for (const auto& [capital, small] : kCp437Pairs) t[capital] = small;
  return t;
}
constexpr std::array<uint8_t, 256> kFold = MakeFoldTable();

constexpr bool IsBlank(uint8_t c) { return c == ' '; }

}  // namespace

uint8_t FoldLetter(uint8_t c) { return kFold[c]; }

FindWords::FindWords(std::string_view typed) {
  bool blank = false;
  for (const char ch : typed) {
    const auto c = static_cast<uint8_t>(ch);
    if (IsBlank(c)) {
      // A blank is only noted here and written before the next character, which drops leading and
      // trailing ones: "  ab  c " becomes "ab c".
      blank = !words_.empty();
      continue;
    }
    if (blank) words_ += ' ';
    blank = false;
    words_ += static_cast<char>(kFold[c]);
  }
}

long FindWords::MatchAt(const uint8_t* text, size_t len, int width, long p) const {
  const long end = static_cast<long>(len);
  long i = p;
  for (size_t j = 0; j < words_.size(); ++j) {
    if (words_[j] == ' ') {
      // One blank of the words: at least one blank or a line end.
      bool gap = i % width == 0;
      // At width 10, a word ending at position 9 leaves i at 10: the gap already counts, even with
      // no blank there.
      while (i < end && IsBlank(text[i])) {
        ++i;
        gap = true;
      }
      // The stored words never end in a blank, so a character must still follow.
      if (!gap || i >= end) return -1;
      continue;
    }
    if (i >= end) return -1;
    // Two characters on either side of a line end are not next to each other.
    if (i > p && i % width == 0 && words_[j - 1] != ' ') return -1;
    if (kFold[text[i]] != static_cast<uint8_t>(words_[j])) return -1;
    ++i;
  }
  return i - 1;
}

std::optional<TextMatch> FindWords::Scan(const uint8_t* text, size_t len, int width, long from,
                                         long until) const {
  // Without words there is no first letter to read, and a width of 0 would divide by zero in
  // MatchAt.
  if (words_.empty() || width <= 0) return std::nullopt;
  const auto first = static_cast<uint8_t>(words_[0]);
  // This bounds only where a match starts; it may run on past it.
  until = std::min(until, static_cast<long>(len));
  for (long p = std::max(from, 0L); p < until; ++p) {
    if (kFold[text[p]] != first) continue;
    const long last = MatchAt(text, len, width, p);
    if (last >= 0) return TextMatch{p, last};
  }
  return std::nullopt;
}

std::optional<TextMatch> FindWords::FirstFrom(const uint8_t* text, size_t len, int width,
                                              long from) const {
  return Scan(text, len, width, from, static_cast<long>(len));
}

std::optional<TextMatch> FindWords::NextAfter(const uint8_t* text, size_t len, int width,
                                              long after) const {
  if (auto m = Scan(text, len, width, after + 1, static_cast<long>(len))) return m;
  // Covers starts 0 to `after`, so none is tried twice.
  return Scan(text, len, width, 0, after + 1);
}

}  // namespace tq
