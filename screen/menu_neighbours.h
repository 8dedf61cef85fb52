// The neighbour links of a menu's items: which item the highlight goes to
// on Up, Down, Left and Right. Worked out once, when the screen opens.
#pragma once

#include <array>
#include <vector>

namespace tq {

enum Direction { kDirUp = 0, kDirDown = 1, kDirLeft = 2, kDirRight = 3 };

struct ItemBox {
  int row;
  int col;
  int width;
};

// For each item, the index of its neighbour in each Direction, -1 for none.
using Neighbours = std::array<int, 4>;

std::vector<Neighbours> MenuNeighbours(const std::vector<ItemBox>& items, bool wrap);

}  // namespace tq
