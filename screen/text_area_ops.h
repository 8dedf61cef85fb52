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

// Where a caller knows the text holds no pair of blanks: none starts at or
// after none_from. The searches for room stop there, so that on a full
// text a key refused for want of room costs nothing the second time. The
// operations below keep it; the caller calls Edited for its own changes.
struct PairHint {
  long none_from = -1;  // -1: nothing known
  void Edited(const Span& span) {
    if (none_from >= 0 && !span.empty() && span.last >= none_from) none_from = span.last + 1;
  }
};

// Makes room at p: the characters from p up to the first pair of blanks at
// or after p (or up to the last character, when that is a blank) move one
// place right and p becomes a blank. False, and nothing changed, when there
// is no such room.
bool InsertBlank(Text& t, long p, Span* changed, PairHint* hint = nullptr);

// Removes the character at p: the characters after it up to the first pair
// of blanks that follows the next non-blank (at or after p) move one place
// left and a blank fills the gap. False, and nothing changed, when only
// blanks are at and after p.
bool DeleteAt(Text& t, long p, Span* changed, PairHint* hint = nullptr);

// The word-wrap pass over lines of w characters: the word ending in the
// last column of a line moves to the start of the next line, when it starts
// on that line and is shorter than w. *cursor moves with the word when it
// was inside it or just after it. A pass over the text a pass left moves
// nothing.
//
// What the caller knows of the text since the last pass, so that the pass
// can look only where something may move: the positions edited since, and
// whether the edits may have added room (a pair of blanks, or a blank last
// character) for words before them. Inserting characters adds none.
struct WrapSince {
  Span edited;
  bool room_grew = false;
  void Edit(const Span& span, bool adds_room) {
    if (span.empty()) return;
    edited.Add(span.first, span.last);
    room_grew = room_grew || adds_room;
  }
};
// With `since` (the text was as a pass left it, but for the edits there)
// the result is the same as without, found from the edited lines on.
void WordWrap(Text& t, int w, long* cursor, Span* changed, const WrapSince* since = nullptr);

// First character of the next word (after the next blank at or after p);
// -1 when no word follows.
long NextWordStart(const Text& t, long p);
// Back through the word at p to the blank before it, then the last
// character of the word before that; -1 when there is none.
long PreviousWordEnd(const Text& t, long p);

}  // namespace tq::text_area
