/*
 * Checks the stop box through the fake console's record of the screen at each key wait. Keys and
 * breaks are queued first, then a call into the engine runs until the box is answered or the
 * program ends. The tests cover the box's layout, the keys that close it, and breaks that arrive
 * during a field's wait or between waits.
 */
#include <gtest/gtest.h>

#include <string>

#include "screen/engine.h"
#include "screen_fixture.h"
#include "terminal/break_flag.h"
#include "terminal/key_codes.h"

namespace tq::test {
namespace {

struct StopBoxTest : EngineTest {
  // The text of row `row` inside the box (columns 17-64) at the first wait.
  std::string Inside(int row, size_t wait = 0) {
    // at() throws when the box never waited for a key, so a missing box fails the test instead of
    // reading past the record.
    return PeekConsole::Row(con.seen.at(wait).cells, row, 17, 64);
  }
  static std::string CentredAt(int first_col, const std::string& text) {
    std::string s(48, ' ');
    // Overwrites as many blanks as the text is long, so the row stays 48 wide and a comparison
    // also checks the blanks on both sides.
    s.replace(static_cast<size_t>(first_col - 17), text.size(), text);
    return s;
  }
};

TEST_F(StopBoxTest, CellsHeadingAndPrompt) {
  Pattern();
  const CellGrid before = con.cells();
  con.Type(key::kEnter);
  e.Stop("File missing");
  const CellGrid& box = con.seen.at(0).cells;
  for (int r = 10; r <= 16; ++r)
    for (int c = 16; c <= 65; ++c) EXPECT_EQ(PeekConsole::AttrOf(box, r, c), 0x4F) << r << "," << c;
  EXPECT_EQ(PeekConsole::CharOf(box, 10, 16), 0xC9);
  EXPECT_EQ(PeekConsole::CharOf(box, 10, 65), 0xBB);
  EXPECT_EQ(PeekConsole::CharOf(box, 16, 16), 0xC8);
  EXPECT_EQ(PeekConsole::CharOf(box, 16, 65), 0xBC);
  EXPECT_EQ(PeekConsole::CharOf(box, 10, 30), 0xCD);
  EXPECT_EQ(PeekConsole::CharOf(box, 13, 16), 0xBA);
  // "Program Stop  1.0" (17) centred in 50 columns from 16, the odd blank
  // in front: column 16 + (50 - 17 + 1) / 2 = 33.
  EXPECT_EQ(Inside(11), CentredAt(33, "Program Stop  1.0"));
  // "'File missing'" (14): column 18 + (47 - 14) / 2 = 34.
  EXPECT_EQ(Inside(13), CentredAt(34, "'File missing'"));
  // 44 characters, placed as the heading is: 16 + (50 - 44 + 1) / 2 = 19.
  EXPECT_EQ(Inside(15), CentredAt(19, "Press Esc to quit program, Enter to continue"));
  EXPECT_EQ(Inside(12), std::string(48, ' '));
  EXPECT_EQ(Inside(14), std::string(48, ' '));
  EXPECT_EQ(con.cells(), before);  // Enter restored what lay beneath
  EXPECT_EQ(con.keys_left(), 0u);
}

TEST_F(StopBoxTest, MessagesAreQuotedCutStrippedAndCentred) {
  struct {
    std::string message;
    bool reason;
    // Column 18 + (47 - length) / 2 of what is left after the cut to 46 and the stripping. Three
    // blanks and 257 w are cut to 46 characters, stripped to 43, and start at 18 + 4 / 2 = 20.
    int col;
    std::string shown;
  } cases[] = {
      {"", true, 40, "''"},
      {"  x  ", true, 38, "'  x  '"},
      {std::string(60, 'm'), true, 18, "'" + std::string(45, 'm')},
      {std::string(251, 'q'), true, 18, "'" + std::string(45, 'q')},
      {std::string(252, 'q'), true, 18, std::string(46, 'q')},  // too long for quotes
      {"   " + std::string(257, 'w'), true, 20, std::string(43, 'w')},
      {"", false, 34, "NO REASON GIVEN"},
  };
  for (const auto& c : cases) {
    // Inside() reads wait 0, which would otherwise still be the first case's box.
    con.seen.clear();
    con.Type(key::kEnter);
    if (c.reason) {
      e.Stop(c.message);
    } else {
      e.StopNoReason();
    }
    EXPECT_EQ(Inside(13), CentredAt(c.col, c.shown)) << c.message.size();
  }
}

TEST_F(StopBoxTest, EscCtrlEscAndCtrlQEndTheRun) {
  for (int quit : {key::kEsc, key::kCtrlEsc, key::Ctrl('Q')}) {
    con.Type(quit);
    try {
      e.Stop("x");
      ADD_FAILURE() << "the box returned on " << quit;
    } catch (const ProgramEnd& end) {
      // Caught by hand rather than with EXPECT_THROW, so that the exit status can be checked too.
      EXPECT_EQ(end.status, 0);
    }
  }
}

TEST_F(StopBoxTest, OtherKeysBeepAndTheBoxWaitsAgain) {
  Pattern();
  const CellGrid before = con.cells();
  // The first three are refused with a beep each; Ctrl-Enter closes the box, which makes four
  // waits.
  con.Type({'a', key::kF1, key::kShiftEsc, key::kCtrlEnter});
  e.Stop("x");
  EXPECT_EQ(con.beeps().size(), 3u);
  EXPECT_EQ(con.seen.size(), 4u);
  EXPECT_EQ(con.cells(), before);
}

TEST_F(StopBoxTest, BreakWhileAFieldWaitsShowsTheBoxAndGoesOn) {
  ScreenDesc d;
  d.colour = Attr(0x1F);
  d.elements = {PauseField({.row = 2, .col = 2, .text = "wait", .colour = Beneath()})};
  auto w = e.Open(d);
  con.Break();
  // Enter answers the box and 'k' the pause field, so LastKey() shows that the box kept its own
  // key from the field.
  con.Type({key::kEnter, 'k'});
  e.Accept();
  ASSERT_EQ(con.seen.size(), 3u);  // the pause, the box, the pause again
  // Ten characters start at 18 + (47 - 10) / 2 = 36; with quotes the text begins at 35 and the
  // words keep these columns.
  EXPECT_EQ(PeekConsole::Row(con.seen[1].cells, 13, 36, 45), "Ctrl-Break");
  EXPECT_EQ(PeekConsole::Row(con.seen[1].cells, 2, 2, 5), "wait");
  EXPECT_EQ(con.seen[2].cells, con.seen[0].cells);
  EXPECT_EQ(e.LastKey(), 'k');
  EXPECT_EQ(e.FieldCompleted(), 1);
  EXPECT_FALSE(BreakRaised());
}

TEST_F(StopBoxTest, ASecondBreakWhileTheBoxWaitsEndsTheRun) {
  ScreenDesc d;
  d.elements = {PauseField({.row = 2, .col = 2, .text = "wait", .colour = Beneath()})};
  auto w = e.Open(d);
  con.Break();
  con.Break();
  // This Enter would close the box, so ProgramEnd has to come from the second break.
  con.Type(key::kEnter);
  EXPECT_THROW(e.Accept(), ProgramEnd);
}

TEST_F(StopBoxTest, BreakLightsABlankedDisplay) {
  ScreenDesc d;
  d.elements = {PauseField({.row = 2, .col = 2, .text = "wait", .colour = Beneath()})};
  auto w = e.Open(d);
  con.Idle(kIdleBlankTicks);
  con.Break();
  con.Type({key::kEnter, 'k'});
  e.Accept();
  ASSERT_EQ(con.seen.size(), 3u);
  // Wait 1 is the box, which nobody could read on a dark display.
  EXPECT_TRUE(con.seen[1].display_on);
  EXPECT_EQ(e.LastKey(), 'k');
}

TEST_F(StopBoxTest, TestBreakAtADecisionPoint) {
  e.TestBreak();  // nothing raised: nothing shown
  EXPECT_TRUE(con.seen.empty());
  // Sets the flag with no key wait under way, so only TestBreak() can notice it.
  RaiseBreak();
  con.Type(key::kEnter);
  e.TestBreak();
  ASSERT_EQ(con.seen.size(), 1u);
  EXPECT_EQ(PeekConsole::Row(con.seen[0].cells, 13, 36, 45), "Ctrl-Break");
  // Showing the box uses up the break; a flag left set would bring the box back at the next check.
  EXPECT_FALSE(BreakRaised());
}

}  // namespace
}  // namespace tq::test
