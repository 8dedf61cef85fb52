/*
 * Steps through an inclusive range of positions, asking the skip predicate afresh on every call
 * and remembering no current position.
 */
#include "screen/position_walker.h"

#include <utility>

namespace tq {

PositionWalker::PositionWalker(int first, int last, std::function<bool(int)> skip)
    : first_(first), last_(last), skip_(std::move(skip)) {}

std::optional<int> PositionWalker::Step(int from, int delta, bool wrap) const {
  const int count = last_ - first_ + 1;
  int p = from;
  // Once round at most: the last try, with wrap-around, is `from` again.
  for (int tries = 0; tries < count; ++tries) {
    p += delta;
    if (p < first_ || p > last_) {
      if (!wrap) return std::nullopt;
      p = p < first_ ? last_ : first_;
    }
    if (!skip_(p)) return p;
  }
  // Reached with wrap-around when every try was skipped, `from` included, or when the range is
  // empty, so the result may itself be a skipped position.
  return from;
}

std::optional<int> PositionWalker::First() const {
  for (int p = first_; p <= last_; ++p)
    if (!skip_(p)) return p;
  return std::nullopt;
}

std::optional<int> PositionWalker::Last() const {
  for (int p = last_; p >= first_; --p)
    if (!skip_(p)) return p;
  return std::nullopt;
}

}  // namespace tq
