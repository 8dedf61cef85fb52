#include "screen/text_area_ops.h"

#include <algorithm>

#include "screen/text_area_pairs.h"

namespace tq::text_area {

namespace {

long Size(const Text& t) { return static_cast<long>(t.size()); }

// First j >= from with blanks at j and j + 1; -1 when there is none. A
// search that finds none is noted in the hint.
long PairOfBlanks(const Text& t, long from, PairHint* hint) {
  from = std::max(from, 0L);
  const long end = Size(t) - 1;  // the last position a pair can start at, plus one
  if (from >= end) return -1;
  const bool known = hint && hint->none_from >= 0;
  if (known && from >= hint->none_from) return -1;
  const long to = known ? std::min(end, hint->none_from) : end;
  const long j = pairs::FirstPair(t.data(), from, to);
  if (j < to) return j;
  if (hint) hint->none_from = from;
  return -1;
}

}  // namespace

bool InsertBlank(Text& t, long p, Span* changed, PairHint* hint) {
  const long n = Size(t);
  if (p < 0 || p >= n) return false;
  long j = PairOfBlanks(t, p, hint);
  if (j < 0) {
    if (!IsBlank(t[n - 1])) return false;
    j = n - 1;
  }
  // t[j] is a blank that the shifted characters run into.
  std::move_backward(t.begin() + p, t.begin() + j, t.begin() + j + 1);
  t[p] = ' ';
  // With the pair at p itself nothing moved: p was a blank already.
  if (j > p) {
    if (changed) changed->Add(p, j);
    if (hint) hint->Edited(Span{p, j});
  }
  return true;
}

bool DeleteAt(Text& t, long p, Span* changed, PairHint* hint) {
  const long n = Size(t);
  if (p < 0 || p >= n) return false;
  long k = p;
  while (k < n && IsBlank(t[k])) ++k;
  if (k == n) return false;
  long j = PairOfBlanks(t, k + 1, hint);
  if (j < 0) j = n;
  std::move(t.begin() + p + 1, t.begin() + j, t.begin() + p);
  t[j - 1] = ' ';
  if (changed) changed->Add(p, j - 1);
  if (hint) hint->Edited(Span{p, j - 1});
  return true;
}

long NextWordStart(const Text& t, long p) {
  const long n = Size(t);
  long q = p;
  while (q < n && !IsBlank(t[q])) ++q;
  while (q < n && IsBlank(t[q])) ++q;
  return q < n ? q : -1;
}

long PreviousWordEnd(const Text& t, long p) {
  long i = std::min(p, Size(t) - 1);
  while (i >= 0 && !IsBlank(t[i])) --i;
  while (i >= 0 && IsBlank(t[i])) --i;
  return i;
}

}  // namespace tq::text_area
