// The main menu and the about screen on a real terminal: cells and colours,
// the date, the keys that move the highlight, F1 and the about window's
// place and keys, and the menu restored exactly when it closes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/program/harness.h"
#include "tests/program/screens.h"

namespace tq::e2e {
namespace {

// Screen rows first..last of the menu picture.
std::string MenuRows(int highlighted, std::string_view date, int first, int last) {
  const std::string all = MenuPicture(highlighted, date);
  std::string rows;
  size_t pos = 0;
  for (int row = kMenuRect.top; row <= last; ++row) {
    const size_t end = all.find('\n', pos);
    if (row >= first) rows += all.substr(pos, end + 1 - pos);
    pos = end + 1;
  }
  return rows;
}

TEST(MainMenu, CellsAndColoursAtRows2To20Columns21To60) {
  Session s;
  ASSERT_TRUE(StartAtMenu(s));
  EXPECT_TRUE(ExpectMenu(s, 1, kMenuDate));
  EXPECT_FALSE(s.cursor_visible());
  EXPECT_EQ(s.bells(), 0);
}

// The same cells and colours whether the terminal has direct colour (the
// VGA values), 16 colours, or is the Linux console.
TEST(MainMenu, SameCellsInEveryColourMode) {
  struct Case {
    const char* term;
    const char* colorterm;
  };
  const Case cases[] = {{"xterm-256color", "truecolor"},
                        {"xterm-256color", "24bit"},
                        {"linux", ""},
                        {"tmux-256color", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + c.colorterm);
    Session s;
    StartOptions o;
    o.term = c.term;
    o.colorterm = c.colorterm;
    ASSERT_TRUE(StartAtMenu(s, o));
    s.Press(Key::kDown);
    EXPECT_TRUE(ExpectMenu(s, 2, kMenuDate));
    s.Press(Key::kF1);
    EXPECT_TRUE(s.ExpectScreen(AboutRect(15), 0x1F, AboutPicture(true)));
    // Direct colour exactly where the terminal says it has it.
    const bool direct = s.output().find("38;2;") != std::string::npos;
    EXPECT_EQ(direct, *c.colorterm != '\0');
    EXPECT_EQ(s.output().find("38;5;"), std::string::npos);
  }
}

TEST(MainMenu, DateAsMonthDayYearWithABlankForALeadingZero) {
  struct Case {
    const char* clock;
    const char* shown;
  };
  const Case cases[] = {
      {"1994-05-03 12:00:00", " 5/03/94"},
      {"1993-12-25 12:00:00", "12/25/93"},
      {"2094-01-09 12:00:00", " 1/09/94"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    Session s;
    ASSERT_TRUE(s.LoadData(kTwoRecords));
    StartOptions o;
    o.faketime = c.clock;
    ASSERT_TRUE(s.Start(o));
    EXPECT_TRUE(ExpectMenu(s, 1, c.shown));
  }
}

TEST(MainMenu, KeysMoveTheHighlight) {
  struct Step {
    const char* what;
    Key key;
    int mods;
    char32_t ch;  // typed instead of `key` when not 0
    int highlighted;
  };
  const Step steps[] = {
      {"Down", Key::kDown, 0, 0, 2},
      {"Down", Key::kDown, 0, 0, 3},
      {"Down wraps from Quit", Key::kDown, 0, 0, 1},
      {"Up wraps to Quit", Key::kUp, 0, 0, 3},
      {"Up", Key::kUp, 0, 0, 2},
      {"Left from Print", Key::kLeft, 0, 0, 1},
      {"Left from Enter", Key::kLeft, 0, 0, 2},
      {"Right from Print", Key::kRight, 0, 0, 3},
      {"Left from Quit", Key::kLeft, 0, 0, 2},
      {"Home", Key::kHome, 0, 0, 1},
      {"Right from Enter", Key::kRight, 0, 0, 3},
      {"Right from Quit", Key::kRight, 0, 0, 2},
      {"End", Key::kEnd, 0, 0, 3},
      {"Tab wraps from the last", Key::kTab, 0, 0, 1},
      {"Shift-Tab wraps from the first", Key::kTab, kShift, 0, 3},
      {"Tab", Key::kTab, 0, 0, 1},
      {"p", Key::kEnter, 0, U'p', 2},
      {"E", Key::kEnter, 0, U'E', 1},
      {"Q", Key::kEnter, 0, U'Q', 3},
      {"e", Key::kEnter, 0, U'e', 1},
      {"q only moves to Quit", Key::kEnter, 0, U'q', 3},
      {"P", Key::kEnter, 0, U'P', 2},
  };
  Session s;
  ASSERT_TRUE(StartAtMenu(s));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.ch != 0) {
      s.PressChar(step.ch);
    } else {
      s.Press(step.key, step.mods);
    }
    ASSERT_TRUE(s.ExpectThat([&] { return HighlightedItem(s) == step.highlighted; },
                             std::string("item ") + std::to_string(step.highlighted)));
  }
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.bells(), 0);
  EXPECT_FALSE(s.exited());
  EXPECT_TRUE(ExpectMenu(s, 2, kMenuDate));
}

// Other terminals' spellings of the same keys reach the menu alike: tmux's
// Home and End, application cursor keys, the Linux console's F1.
TEST(MainMenu, KeysAsOtherTerminalsSendThem) {
  struct Step {
    const char* what;
    const char* bytes;
    int highlighted;
  };
  const Step steps[] = {
      {"tmux End", "\x1b[4~", 3},
      {"tmux Home", "\x1b[1~", 1},
      {"application Down", "\x1bOB", 2},
      {"application Up", "\x1bOA", 1},
      {"VT End", "\x1b[8~", 3},
      {"xterm Home", "\x1b[H", 1},
      {"xterm End", "\x1b[F", 3},
      {"kitty Tab", "\x1b[9u", 1},
      {"kitty Shift-Tab", "\x1b[9;2u", 3},
  };
  Session s;
  ASSERT_TRUE(StartAtMenu(s, {.term = "linux"}));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    s.SendBytes(step.bytes);
    ASSERT_TRUE(s.ExpectThat([&] { return HighlightedItem(s) == step.highlighted; },
                             std::string("item ") + std::to_string(step.highlighted)));
  }
  s.SendBytes("\x1b[[A");  // F1 on the Linux console
  ASSERT_TRUE(s.ExpectScreen(AboutRect(5), 0x1F, AboutPicture(true)));
  s.Press(Key::kEnter);
  EXPECT_TRUE(ExpectMenu(s, 3, kMenuDate));
  EXPECT_EQ(s.bells(), 0);
}

TEST(MainMenu, UnknownKeyBeepsAndChangesNothing) {
  Session s;
  ASSERT_TRUE(StartAtMenu(s));
  s.PressChar(U'q');
  ASSERT_TRUE(s.ExpectThat([&] { return HighlightedItem(s) == 3; }, "Quit highlighted"));
  ASSERT_TRUE(s.Settle());
  const std::string menu = s.Picture(kFullScreen, 0x07);
  int bells = 0;
  for (const char* key : {"X", "x", "7", " "}) {
    SCOPED_TRACE(key);
    s.Type(key);
    ++bells;
    ASSERT_TRUE(s.ExpectThat([&] { return s.bells() == bells; }, "a beep"));
    ASSERT_TRUE(s.Settle());
    EXPECT_EQ(s.Picture(kFullScreen, 0x07), menu);
  }
  EXPECT_FALSE(s.exited());
}

// Back from the reading screen or the listing, the menu waits with the
// chosen item highlighted and is otherwise as it was.
TEST(MainMenu, BackFromAChoiceWithThatItemHighlighted) {
  struct Case {
    const char* what;
    int item;
    bool leave_with_esc;  // the reading screen waits; the listing ends by itself
  };
  const Case cases[] = {{"reading screen", 1, true}, {"listing", 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    StartOptions o;
    o.args = {"--printer", (s.dir() / "listing.prn").string()};
    ASSERT_TRUE(StartAtMenu(s, o));
    for (int i = 1; i < c.item; ++i) s.Press(Key::kDown);
    ASSERT_TRUE(s.ExpectThat([&] { return HighlightedItem(s) == c.item; }, "the item"));
    ASSERT_TRUE(s.Settle());
    const std::string menu = s.Picture(kFullScreen, 0x07);
    s.Press(Key::kEnter);
    if (c.leave_with_esc) {
      ASSERT_TRUE(
          s.ExpectThat([&] { return s.Picture(kFullScreen, 0x07) != menu; }, "the reading screen"));
      ASSERT_TRUE(s.Settle());
      s.Press(Key::kEsc);
    }
    ASSERT_TRUE(s.ExpectThat([&] { return s.Picture(kFullScreen, 0x07) == menu; },
                             "the menu as before, the item highlighted"));
    ASSERT_TRUE(s.Settle());
    EXPECT_EQ(s.Picture(kFullScreen, 0x07), menu);
    EXPECT_FALSE(s.exited());
    if (!c.leave_with_esc) {
      EXPECT_FALSE(s.ReadFile("listing.prn").empty());
    }
  }
}

struct AboutFrom {
  const char* name;
  int item;   // highlighted when F1 is pressed
  int top;    // first row of the about window
  Key close;  // the key that closes it
  int close_mods;
};
void PrintTo(const AboutFrom& c, std::ostream* os) { *os << c.name; }

class AboutScreen : public ::testing::TestWithParam<AboutFrom> {};

TEST_P(AboutScreen, PlacedFromTheHighlightedItemAndTheMenuComesBackExactly) {
  const AboutFrom& p = GetParam();
  Session s;
  ASSERT_TRUE(StartAtMenu(s));
  for (int i = 1; i < p.item; ++i) s.Press(Key::kDown);
  ASSERT_TRUE(s.ExpectThat([&] { return HighlightedItem(s) == p.item; }, "the item highlighted"));
  ASSERT_TRUE(s.Settle());
  const std::string menu = s.Picture(kFullScreen, 0x07);

  s.Press(Key::kF1);
  ASSERT_TRUE(s.ExpectScreen(AboutRect(p.top), 0x1F, AboutPicture(true)));
  ASSERT_TRUE(s.Settle());
  EXPECT_TRUE(s.CheckScreen(AboutRect(p.top), 0x1F, AboutPicture(true)));
  // What the window leaves uncovered is the menu as it was, its items in
  // their normal colour: the highlight is painted only while the menu waits.
  const Rect a = AboutRect(p.top);
  if (a.top > kMenuRect.top) {
    EXPECT_TRUE(s.CheckScreen({kMenuRect.top, 21, a.top - 1, 60}, 0x3F,
                              MenuRows(0, kMenuDate, kMenuRect.top, a.top - 1)));
  }
  if (a.bottom < kMenuRect.bottom) {
    EXPECT_TRUE(s.CheckScreen({a.bottom + 1, 21, kMenuRect.bottom, 60}, 0x3F,
                              MenuRows(0, kMenuDate, a.bottom + 1, kMenuRect.bottom)));
  }
  EXPECT_FALSE(s.cursor_visible());

  s.Press(p.close, p.close_mods);
  ASSERT_TRUE(s.ExpectThat([&] { return s.Picture(kFullScreen, 0x07) == menu; },
                           "the menu exactly as before F1"));
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.Picture(kFullScreen, 0x07), menu);
  EXPECT_EQ(s.bells(), 0);
  EXPECT_FALSE(s.exited());  // nothing was chosen
  // The menu goes on with the same item.
  s.Press(Key::kDown);
  ASSERT_TRUE(s.ExpectThat([&] { return HighlightedItem(s) == p.item % 3 + 1; }, "next item"));
}

INSTANTIATE_TEST_SUITE_P(
    ThreeItems, AboutScreen,
    ::testing::Values(AboutFrom{"EnterItemRows13To23ClosedByEnter", 1, 13, Key::kEnter, 0},
                      AboutFrom{"PrintItemRows15To25ClosedByEsc", 2, 15, Key::kEsc, 0},
                      AboutFrom{"QuitItemRows5To15ClosedByCtrlEsc", 3, 5, Key::kEsc, kCtrl},
                      AboutFrom{"EnterItemClosedByCtrlEnter", 1, 13, Key::kEnter, kCtrl}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(AboutScreen, BreakKeyWhileItWaitsThenBackExactly) {
  Session s;
  ASSERT_TRUE(StartAtMenu(s));
  s.Press(Key::kF1);
  ASSERT_TRUE(s.ExpectScreen(AboutRect(13), 0x1F, AboutPicture(true)));
  ASSERT_TRUE(s.Settle());
  const std::string about = s.Picture(kFullScreen, 0x07);
  s.SendBytes("\x03");
  ASSERT_TRUE(ExpectStopBox(s, "Ctrl-Break"));
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.ExpectThat([&] { return s.Picture(kFullScreen, 0x07) == about; },
                           "the about screen exactly as before the break"));
  s.Press(Key::kEnter);
  EXPECT_TRUE(ExpectMenu(s, 1, kMenuDate));
}

TEST(AboutScreen, PauseShowsV1m3WhileItWaitsAndOtherKeysBeep) {
  Session s;
  ASSERT_TRUE(StartAtMenu(s));
  s.Press(Key::kF1);
  ASSERT_TRUE(s.ExpectScreen(AboutRect(13), 0x1F, AboutPicture(true)));
  ASSERT_TRUE(s.Settle());

  // A letter or Space completes the pause: it beeps, and waits again.
  int bells = 0;
  for (const char* key : {"a", " "}) {
    SCOPED_TRACE(key);
    s.Type(key);
    ++bells;
    ASSERT_TRUE(s.ExpectThat([&] { return s.bells() == bells; }, "a beep"));
    ASSERT_TRUE(s.Settle());
    EXPECT_TRUE(s.CheckScreen(AboutRect(13), 0x1F, AboutPicture(true)));
  }
  // Up goes back over the first stop and forward to the pause again.
  s.Press(Key::kUp);
  ASSERT_TRUE(s.Settle());
  EXPECT_TRUE(s.CheckScreen(AboutRect(13), 0x1F, AboutPicture(true)));
  EXPECT_EQ(s.bells(), bells);

  s.Press(Key::kEnter);
  ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
}

}  // namespace
}  // namespace tq::e2e
