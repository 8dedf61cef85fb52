#include "screen/menu_neighbours.h"

#include <cstdlib>

namespace tq {
namespace {

bool SpansOverlap(const ItemBox& a, const ItemBox& b) {
  return a.col <= b.col + b.width - 1 && b.col <= a.col + a.width - 1;
}

// Rows count more than columns, as a text cell is taller than it is wide.
int Distance(const ItemBox& a, const ItemBox& b) {
  const int dr = (a.row - b.row) * 80 / 25;
  const int dc = a.col - b.col;
  return dr * dr + dc * dc;
}

// Same row: the nearest item on the given side; if none, the farthest one on
// the other side (the row wraps around).
int RowNeighbour(const std::vector<ItemBox>& items, size_t i, int side) {
  const ItemBox& me = items[i];
  int nearest = -1, farthest = -1;
  for (size_t j = 0; j < items.size(); ++j) {
    if (j == i || items[j].row != me.row) continue;
    const int d = (items[j].col - me.col) * side;
    if (d > 0) {
      if (nearest < 0 || d < (items[nearest].col - me.col) * side) nearest = static_cast<int>(j);
    } else if (d < 0) {
      if (farthest < 0 || d < (items[farthest].col - me.col) * side) farthest = static_cast<int>(j);
    }
  }
  return nearest >= 0 ? nearest : farthest;
}

// Column spans that overlap: the nearest item below (side +1) or above
// (side -1); ties to the smaller column distance, then the item further
// right. With wrap-around the other side counts too, farthest first.
int ColumnNeighbour(const std::vector<ItemBox>& items, size_t i, int side, bool wrap) {
  const ItemBox& me = items[i];
  int best = -1;
  // Rank: proper side before the other side; then row distance (ascending
  // on the proper side, descending on the other); then column distance;
  // then further right.
  auto better = [&](size_t j, size_t k) {
    const int dj = (items[j].row - me.row) * side, dk = (items[k].row - me.row) * side;
    const bool pj = dj > 0, pk = dk > 0;
    if (pj != pk) return pj;
    // Proper side: nearest first; other side (negative): farthest first.
    if (dj != dk) return dj < dk;
    const int cj = std::abs(items[j].col - me.col), ck = std::abs(items[k].col - me.col);
    if (cj != ck) return cj < ck;
    return items[j].col > items[k].col;
  };
  for (size_t j = 0; j < items.size(); ++j) {
    if (j == i || items[j].row == me.row || !SpansOverlap(me, items[j])) continue;
    const int d = (items[j].row - me.row) * side;
    if (d < 0 && !wrap) continue;
    if (best < 0 || better(j, static_cast<size_t>(best))) best = static_cast<int>(j);
  }
  return best;
}

}  // namespace

std::vector<Neighbours> MenuNeighbours(const std::vector<ItemBox>& items, bool wrap) {
  std::vector<Neighbours> out(items.size(), Neighbours{-1, -1, -1, -1});
  for (size_t i = 0; i < items.size(); ++i) {
    Neighbours& n = out[i];
    n[kDirRight] = RowNeighbour(items, i, +1);
    n[kDirLeft] = RowNeighbour(items, i, -1);
    n[kDirDown] = ColumnNeighbour(items, i, +1, wrap);
    n[kDirUp] = ColumnNeighbour(items, i, -1, wrap);

    // What is still empty: the nearest item in that direction by distance.
    const ItemBox& me = items[i];
    auto nearest = [&](auto in_direction) {
      int best = -1, best_d = 0;
      for (size_t j = 0; j < items.size(); ++j) {
        if (j == i || !in_direction(items[j])) continue;
        const int d = Distance(me, items[j]);
        if (best < 0 || d < best_d) best = static_cast<int>(j), best_d = d;
      }
      return best;
    };
    if (n[kDirUp] < 0) n[kDirUp] = nearest([&](const ItemBox& j) { return j.row < me.row; });
    if (n[kDirDown] < 0) n[kDirDown] = nearest([&](const ItemBox& j) { return j.row > me.row; });
    if (n[kDirLeft] < 0) n[kDirLeft] = nearest([&](const ItemBox& j) { return j.col < me.col; });
    if (n[kDirRight] < 0) n[kDirRight] = nearest([&](const ItemBox& j) { return j.col > me.col; });
    if (n[kDirLeft] < 0) n[kDirLeft] = nearest([](const ItemBox&) { return true; });
    if (n[kDirRight] < 0) n[kDirRight] = nearest([](const ItemBox&) { return true; });
  }
  return out;
}

}  // namespace tq
