/*
 * Shifts text inside a buffer whose size never changes. An insert uses up a blank further on and a
 * delete leaves one, so text beyond the next pair of blanks stays put. The wrap pass repeats the
 * insert and puts the text back when room runs out.
 */
#include "tests/screen/reference_ops.h"

#include <algorithm>

namespace tq::text_area::reference {

namespace {

long Size(const Text& t) { return static_cast<long>(t.size()); }

// First j >= from with blanks at j and j + 1; -1 when there is none.
// Through a plain pointer: the model tests call it millions of times, in
// the unoptimised sanitizer build too.
long PairOfBlanks(const Text& t, long from) {
  const uint8_t* const c = t.data();
  for (long j = std::max(from, 0L); j + 1 < Size(t); ++j) {
    if (IsBlank(c[j]) && IsBlank(c[j + 1])) return j;
  }
  return -1;
}

}  // namespace

bool InsertBlank(Text& t, long p, Span* changed) {
  const long n = Size(t);
  if (p < 0 || p >= n) return false;
  long j = PairOfBlanks(t, p);
  if (j < 0) {
    if (!IsBlank(t[n - 1])) return false;
    j = n - 1;
  }
  std::move_backward(t.begin() + p, t.begin() + j, t.begin() + j + 1);
  t[p] = ' ';
  if (changed && j > p) changed->Add(p, j);
  return true;
}

bool DeleteAt(Text& t, long p, Span* changed) {
  const long n = Size(t);
  if (p < 0 || p >= n) return false;
  long k = p;
  while (k < n && IsBlank(t[k])) ++k;
  if (k == n) return false;
  // In "a  bcd  e" with p = 1, k is 3 and j is 6: "bcd" moves one left and position 5 turns blank.
  long j = PairOfBlanks(t, k + 1);
  if (j < 0) j = n;
  std::move(t.begin() + p + 1, t.begin() + j, t.begin() + p);
  t[j - 1] = ' ';
  if (changed) changed->Add(p, j - 1);
  return true;
}

void WordWrap(Text& t, int w, long* cursor, Span* changed) {
  if (w <= 1) return;
  const long lines = Size(t) / w;
  for (long line = 0; line + 1 < lines; ++line) {
    const long begin = line * w;
    const long end = begin + w - 1;
    if (IsBlank(t[end])) continue;
    long s = end;
    while (s > begin && !IsBlank(t[s - 1])) --s;
    if (s == begin) continue;
    const long count = end - s + 1;
    const Text before = t;
    Span moved;
    bool room = true;
    // Inserting at s + i starts each search on the word's first letter; at s, the blanks already
    // put in would pass for the pair.
    for (long i = 0; i < count && room; ++i) room = reference::InsertBlank(t, s + i, &moved);
    if (!room) {
      t = before;
      continue;
    }
    if (changed) changed->Add(moved.first, moved.last);
    // A cursor just past the line follows its word: with s = 5 and end = 9, 10 becomes 15.
    if (cursor && *cursor >= s && *cursor <= end + 1) *cursor += count;
  }
}

}  // namespace tq::text_area::reference
