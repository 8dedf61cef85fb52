#include "screen/description_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/engine.h"
#include "screen_fixture.h"

namespace tq::test {
namespace {

// A small screen with one of everything that refers or is numbered: a
// repeat group with a text and a display element in it, a point field over
// it, and a menu with two items.
ScreenDesc Sound() {
  ScreenDesc d;
  d.rows = 8;
  d.cols = 30;
  d.elements = {
      Repeat({.name = "rows", .row = 2, .col = 2, .rows_down = 3}),
      Text({.row = 2, .col = 2, .text = "|", .group = "rows"}),
      DisplaySlot({.number = 1, .row = 2, .col = 4, .width = 3, .group = "rows"}),
      StopField({.number = 1, .row = 1, .col = 1}),
      PointField({.number = 2, .row = 2, .col = 4, .group = "rows", .bar_width = 3}),
      MenuField({.number = 3, .row = 6, .col = 1}),
      MenuItem({.number = 1, .row = 6, .col = 2, .text = "One"}),
      MenuItem({.number = 2, .row = 7, .col = 2, .text = "Two"}),
  };
  return d;
}

// Element i (1-based, as the faults count).
Element& At(ScreenDesc& d, size_t i) { return d.elements[i - 1]; }

TEST(DescriptionCheck, SoundScreenHasNoFaults) {
  EXPECT_EQ(DescriptionFaults(Sound()), std::vector<std::string>{});
  EXPECT_EQ(UnnumberedElements(Sound()), std::vector<std::string>{});
}

TEST(DescriptionCheck, EachWrongReferenceOrNumberIsFound) {
  struct Case {
    const char* what;
    void (*spoil)(ScreenDesc&);
    std::string fault;
  };
  const Case cases[] = {
      {"group naming nothing", [](ScreenDesc& d) { At(d, 2).group = "row"; },
       "element 2: its group \"row\" names no element"},
      {"point field's group naming nothing", [](ScreenDesc& d) { At(d, 5).group = "page"; },
       "element 5: its group \"page\" names no element"},
      {"group naming a text",
       [](ScreenDesc& d) {
         At(d, 2).name = "bar";
         At(d, 3).group = "bar";
       },
       "element 3: its group \"bar\" is no repeat group"},
      {"name given twice", [](ScreenDesc& d) { At(d, 7).name = "rows"; },
       "element 7: the name \"rows\" is given twice"},
      {"field numbered out of place", [](ScreenDesc& d) { At(d, 5).number = 3; },
       "element 5: field numbered 3 is field 2"},
      {"display element numbered out of place", [](ScreenDesc& d) { At(d, 3).number = 2; },
       "element 3: display element numbered 2 is display element 1"},
      {"menu item numbered out of place", [](ScreenDesc& d) { At(d, 8).number = 3; },
       "element 8: menu item numbered 3 is menu item 2"},
      {"field inserted before numbered ones",
       [](ScreenDesc& d) { d.elements.insert(d.elements.begin(), StopField({})); },
       "element 5: field numbered 1 is field 2"},
      {"numbered item after a field that is no menu",
       [](ScreenDesc& d) {
         d.elements.push_back(StopField({.number = 4}));
         d.elements.push_back(MenuItem({.number = 1}));
       },
       "element 10: menu item numbered 1 belongs to no menu"},
  };
  for (const Case& c : cases) {
    ScreenDesc d = Sound();
    c.spoil(d);
    const std::vector<std::string> faults = DescriptionFaults(d);
    ASSERT_FALSE(faults.empty()) << c.what;
    EXPECT_EQ(faults.front(), c.fault) << c.what;
  }
}

TEST(DescriptionCheck, ElementsLeftUnnumberedAreListed) {
  ScreenDesc d = Sound();
  At(d, 3).number = 0;
  At(d, 5).number = 0;
  At(d, 8).number = 0;
  EXPECT_EQ(UnnumberedElements(d), (std::vector<std::string>{
                                       "element 3: display element 1 has no number",
                                       "element 5: field 2 has no number",
                                       "element 8: menu item 2 has no number",
                                   }));
  EXPECT_EQ(DescriptionFaults(d), std::vector<std::string>{});  // unnumbered is no fault
}

#ifndef NDEBUG
// Where asserts are compiled in, a faulty description stops the program at
// the window's opening instead of showing its group once.
TEST_F(EngineTest, OpeningAFaultyDescriptionStops) {
  ScreenDesc d = Sound();
  At(d, 2).group = "row";
  EXPECT_DEATH(e.Open(d), "DescriptionFaults");
}
#endif

}  // namespace
}  // namespace tq::test
