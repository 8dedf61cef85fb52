/*
 * Checks the walk from one position to the next over an inclusive range, with a predicate telling
 * which positions to pass over. The two table tests build their walker through one helper that
 * ranges from 1 to n, while the last test ranges over 4 to 6. An empty optional means that the
 * walk found nothing to land on.
 */
#include "screen/position_walker.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace tq::test {
namespace {

// A walker over positions 1..n where the positions in `skipped` are passed
// over.
PositionWalker Over(int n, const std::set<int>& skipped) {
  // The lambda holds its own copy of the set, so the walker does not depend on the caller's set
  // staying alive.
  return PositionWalker(1, n, [skipped](int p) { return skipped.count(p) > 0; });
}

TEST(PositionWalker, Steps) {
  struct Case {
    std::string what;
    int n;
    std::set<int> skipped;
    int from;
    int delta;
    bool wrap;
    // Empty when the walk runs off an end. With wrap, a walk that finds no other position gives
    // back `from` itself, even when `from` is a skipped one: 2 in the case with 1, 2 and 3 all
    // skipped.
    std::optional<int> to;
  };
  const Case cases[] = {
      {"next", 5, {}, 2, +1, false, 3},
      {"previous", 5, {}, 2, -1, false, 1},
      {"past the last without wrap ends", 5, {}, 5, +1, false, std::nullopt},
      {"before the first without wrap ends", 5, {}, 1, -1, false, std::nullopt},
      {"past the last with wrap is the first", 5, {}, 5, +1, true, 1},
      {"before the first with wrap is the last", 5, {}, 1, -1, true, 5},
      {"skipped ones passed over", 6, {3, 4}, 2, +1, false, 5},
      {"skipped ones passed over backwards", 6, {3, 4}, 5, -1, false, 2},
      {"only skipped ones to the end: ends", 5, {4, 5}, 3, +1, false, std::nullopt},
      {"only skipped ones to the end: wraps past them", 5, {1, 4, 5}, 3, +1, true, 2},
      {"wraps past skipped ones backwards", 5, {1, 2}, 3, -1, true, 5},
      {"every other one skipped: stays", 4, {1, 2, 4}, 3, +1, true, 3},
      {"every other one skipped, backwards: stays", 4, {1, 2, 4}, 3, -1, true, 3},
      {"every one skipped: stays", 3, {1, 2, 3}, 2, +1, true, 2},
      {"single position with wrap: stays", 1, {}, 1, +1, true, 1},
      {"single position without wrap: ends", 1, {}, 1, -1, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Over(c.n, c.skipped).Step(c.from, c.delta, c.wrap), c.to) << c.what;
  }
}

TEST(PositionWalker, FirstAndLast) {
  struct Case {
    std::string what;
    int n;
    std::set<int> skipped;
    std::optional<int> first, last;
  };
  const Case cases[] = {
      {"none skipped", 4, {}, 1, 4},
      {"ends skipped", 5, {1, 2, 5}, 3, 4},
      {"one left", 5, {1, 2, 4, 5}, 3, 3},
      {"single position", 1, {}, 1, 1},
      {"all skipped", 3, {1, 2, 3}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const PositionWalker w = Over(c.n, c.skipped);
    EXPECT_EQ(w.First(), c.first) << c.what;
    EXPECT_EQ(w.Last(), c.last) << c.what;
  }
}

// A range that does not start at 1, as a column of a point field is: the
// walk keeps to it.
TEST(PositionWalker, KeepsToItsRange) {
  // Positions 4 and 6 with 5 passed over: a wrap from 6 must come back to 4, the start of the
  // range, and not to 1.
  const PositionWalker column(4, 6, [](int p) { return p == 5; });
  EXPECT_EQ(column.Step(4, +1, true), 6);
  EXPECT_EQ(column.Step(6, +1, true), 4);
  EXPECT_EQ(column.Step(4, -1, true), 6);
  EXPECT_EQ(column.Step(6, +1, false), std::nullopt);
  EXPECT_EQ(column.First(), 4);
  EXPECT_EQ(column.Last(), 6);
}

}  // namespace
}  // namespace tq::test
