// The text operations of the text-area field on its editing copy: a fixed
// grid of characters without line breaks, where insertion shifts text only
// as far as the next pair of blanks and deletion pulls text back from as far
// as the pair of blanks after the next non-blank. Positions count from 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tq::text_area {

using Text = std::vector<uint8_t>;

// Positions [first, last] that an operation changed; empty when first > last.
struct Span {
  long first = 0;
  long last = -1;
  bool empty() const { return first > last; }
  void Add(long from, long to) {
    if (from > to) return;
    if (empty()) {
      first = from;
      last = to;
    } else {
      if (from < first) first = from;
      if (to > last) last = to;
    }
  }
};

constexpr bool IsBlank(uint8_t c) { return c == ' '; }

// Makes room at p: the characters from p up to the first pair of blanks at
// or after p (or up to the last character, when that is a blank) move one
// place right and p becomes a blank. False, and nothing changed, when there
// is no such room.
bool InsertBlank(Text& t, long p, Span* changed);

// Removes the character at p: the characters after it up to the first pair
// of blanks that follows the next non-blank (at or after p) move one place
// left and a blank fills the gap. False, and nothing changed, when only
// blanks are at and after p.
bool DeleteAt(Text& t, long p, Span* changed);

// The word-wrap pass over lines of w characters: the word ending in the
// last column of a line moves to the start of the next line, when it starts
// on that line and is shorter than w. *cursor moves with the word when it
// was inside it or just after it.
void WordWrap(Text& t, int w, long* cursor, Span* changed);

// First character of the next word (after the next blank at or after p);
// -1 when no word follows.
long NextWordStart(const Text& t, long p);
// Back through the word at p to the blank before it, then the last
// character of the word before that; -1 when there is none.
long PreviousWordEnd(const Text& t, long p);

}  // namespace tq::text_area
