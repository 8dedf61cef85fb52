// Every screen the program describes, put through the description check:
// its group references resolve to repeat groups, and each field, display
// element and menu item is numbered with the constant its procedure uses,
// at the place that constant means.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/about_screen.h"
#include "app/main_menu.h"
#include "app/record_form.h"
#include "app/record_list.h"
#include "screen/description_check.h"

namespace tq::test {
namespace {

TEST(ProgramScreens, EveryDescriptionPassesTheCheckWithEveryElementNumbered) {
  std::string selection(32, ' ');
  std::array<uint8_t, kMemoLength> memo{};
  uint8_t bar_index = 1;
  const int entries = 2;
  const std::pair<const char*, ScreenDesc> screens[] = {
      {"main menu", MainMenuScreen(&selection)},
      {"about screen", WhyScreen()},
      {"record list", ShoEScreen(&bar_index, &entries)},
      {"record form", UpdBibleScreen(memo)},
  };
  for (const auto& [name, desc] : screens) {
    EXPECT_EQ(DescriptionFaults(desc), std::vector<std::string>{}) << name;
    EXPECT_EQ(UnnumberedElements(desc), std::vector<std::string>{}) << name;
  }
}

}  // namespace
}  // namespace tq::test
