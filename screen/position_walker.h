// A walk over numbered positions first..last in order, passing over those
// that are to be skipped: the items of a menu in the order of its
// description, the places of a point field's bar, one column or one row of
// them. Menu and point fields move their highlight with it.
#pragma once

#include <functional>
#include <optional>

namespace tq {

class PositionWalker {
 public:
  // skip(p) is true for a position the walk passes over (a blank one).
  PositionWalker(int first, int last, std::function<bool(int)> skip);

  // The nearest position after `from` (delta +1) or before it (delta -1)
  // that is not skipped. Past the last (or the first) position the walk
  // goes on from the other end with wrap-around, and without it ends there:
  // nullopt. When no other position is left to go to, `from` itself.
  std::optional<int> Step(int from, int delta, bool wrap) const;
  // The first (last) position not skipped; nullopt when all are.
  std::optional<int> First() const;
  std::optional<int> Last() const;
  bool Skipped(int p) const { return skip_(p); }

 private:
  int first_;
  int last_;
  std::function<bool(int)> skip_;
};

}  // namespace tq
