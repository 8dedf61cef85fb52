#include "screen/text_area_ops.h"

#include <algorithm>

namespace tq::text_area {

namespace {

long Size(const Text& t) { return static_cast<long>(t.size()); }

// First j >= from with blanks at j and j + 1; -1 when there is none.
long PairOfBlanks(const Text& t, long from) {
  for (long j = std::max(from, 0L); j + 1 < Size(t); ++j) {
    if (IsBlank(t[j]) && IsBlank(t[j + 1])) return j;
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
  // t[j] is a blank that the shifted characters run into.
  std::move_backward(t.begin() + p, t.begin() + j, t.begin() + j + 1);
  t[p] = ' ';
  // With the pair at p itself nothing moved: p was a blank already.
  if (changed && j > p) changed->Add(p, j);
  return true;
}

bool DeleteAt(Text& t, long p, Span* changed) {
  const long n = Size(t);
  if (p < 0 || p >= n) return false;
  long k = p;
  while (k < n && IsBlank(t[k])) ++k;
  if (k == n) return false;
  long j = PairOfBlanks(t, k + 1);
  if (j < 0) j = n;
  std::move(t.begin() + p + 1, t.begin() + j, t.begin() + p);
  t[j - 1] = ' ';
  if (changed) changed->Add(p, j - 1);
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
