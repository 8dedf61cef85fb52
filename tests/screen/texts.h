// Texts for the text-area tests and benchmarks: lines of w columns made of
// words, in the shapes that are hard for the text operations.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace tq::text_area::texts {

// A word of 1 to `longest` small letters.
inline std::string Word(std::mt19937& rng, int longest) {
  std::string s(std::uniform_int_distribution<int>(1, longest)(rng), 'a');
  for (char& c : s) c = static_cast<char>('a' + rng() % 26);
  return s;
}

// Every column of every line taken, words apart by single blanks, no pair
// of blanks anywhere (the line breaks fall where they fall).
inline std::string Full(int lines, int w, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string t;
  const size_t n = static_cast<size_t>(lines) * w;
  while (t.size() < n) {
    if (!t.empty()) t += ' ';
    t += Word(rng, 9);
  }
  t.resize(n);
  if (t.back() == ' ') t.back() = 'z';
  return t;
}

// Lines of w - 1 characters of words (first and last column a letter,
// single blanks between) and a blank in the last column.
inline std::string BlankLastColumn(int lines, int w, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string t;
  for (int l = 0; l < lines; ++l) {
    std::string line;
    while (static_cast<int>(line.size()) < w - 1) {
      if (!line.empty()) line += ' ';
      line += Word(rng, 9);
    }
    line.resize(w - 1);
    if (line.back() == ' ') line.back() = 'z';
    t += line + ' ';
  }
  return t;
}

// Words of up to `longest` letters, mostly single blanks between them and
// now and then a run of blanks of up to `gap`; `blank_end`: the text ends
// in a blank.
inline std::string Mixed(int lines, int w, uint32_t seed, int longest, int gap, bool blank_end) {
  std::mt19937 rng(seed);
  std::string t;
  const size_t n = static_cast<size_t>(lines) * w;
  while (t.size() < n) {
    const int blanks = rng() % 6 == 0 ? 1 + static_cast<int>(rng() % gap) : 1;
    t += std::string(blanks, ' ') + Word(rng, longest);
  }
  t.resize(n);
  if (blank_end) t.back() = ' ';
  return t;
}

// Words of one or two letters apart by runs of 2 to 5 blanks: a pair of
// blanks after every word, so every insert and delete stops within a few
// places.
inline std::string ShortWords(int lines, int w, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string t;
  const size_t n = static_cast<size_t>(lines) * w;
  while (t.size() < n) t += Word(rng, 2) + std::string(2 + rng() % 4, ' ');
  t.resize(n);
  return t;
}

// 190 lines with a blank in the last column, then 10 blank lines: the only
// pairs of blanks are at the end, so an insert at the top pushes every line.
inline std::string Cascade(int w, uint32_t seed) {
  return BlankLastColumn(190, w, seed) + std::string(static_cast<size_t>(10) * w, ' ');
}

}  // namespace tq::text_area::texts
