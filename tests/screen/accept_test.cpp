/*
 * Drives the screen engine's accept loop over small windows made of stops and pauses, with the
 * keys typed ahead into a fake console. A test opens a window, queues keys and runs one accept at
 * a time; it then compares the field completed, the last key, the beeps and the screens recorded
 * at the key waits. Since a pause shows its own field number, those recorded screens tell which
 * field was waiting, and so how the engine moved forwards, backwards or by a select.
 */
#include <gtest/gtest.h>

#include <string>

#include "screen/engine.h"
#include "screen_fixture.h"
#include "terminal/key_codes.h"

namespace tq::test {
namespace {

// A full-screen window whose fields are given as letters: S a stop, P a
// pause showing "Pn" on row n (n = its field number).
ScreenDesc Fields(std::string_view kinds) {
  ScreenDesc d;
  d.colour = Attr(0x1F);
  int n = 0;
  for (char k : kinds) {
    // Rows match field numbers only while each letter adds an element: in "SPS" the pause is field
    // 2 and shows P2 on row 2. A letter other than S or P would use up a row without adding a
    // field.
    ++n;
    if (k == 'S') d.elements.push_back(StopField({.row = n, .col = 1}));
    if (k == 'P')
      d.elements.push_back(PauseField({.row = n,
                                       .col = 1,
                                       .text = std::string("P").append(std::to_string(n)),
                                       .colour = Beneath()}));
  }
  return d;
}

struct AcceptTest : EngineTest {
  // Runs one accept and returns the field just completed.
  int Run() {
    e.Accept();
    return e.FieldCompleted();
  }
  // The pause texts visible at the n-th key wait.
  std::string Waiting(size_t n) {
    std::string shown;
    // Only rows 1 to 9 are looked at, so a window read this way can have at most nine fields.
    for (int r = 1; r <= 9; ++r)
      if (PeekConsole::CharOf(con.seen.at(n).cells, r, 1) == 'P') shown += std::to_string(r);
    return shown;
  }
};

TEST_F(AcceptTest, StopsCompleteAtOnceAndPausesWaitForAKey) {
  const ScreenDesc d = Fields("SPS");
  auto w = e.Open(d);
  EXPECT_EQ(e.NextField(), 1);
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(con.seen.empty());
  EXPECT_EQ(e.LastKey(), 0);
  con.Type('x');
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(e.LastKey(), 'x');
  EXPECT_EQ(Waiting(0), "2");
  EXPECT_EQ(con.Text(2, 1, 2), "  ");  // shown only while it waited
  EXPECT_EQ(e.last_output().row, 2);
  EXPECT_EQ(e.last_output().width, 2);
  EXPECT_EQ(Run(), 3);
  // After the last field, the next accept starts on it again.
  EXPECT_EQ(e.NextField(), 3);
  EXPECT_EQ(Run(), 3);
}

TEST_F(AcceptTest, GoingBackwardsFromFieldOneBeepsAndStaysThere) {
  const ScreenDesc d = Fields("PP");
  auto w = e.Open(d);
  // Esc and Up each find no field before 1, beep and wait again; Enter then completes it, which
  // makes three waits on field 1.
  con.Type({key::kEsc, key::kUp, key::kEnter});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(e.LastKey(), key::kEnter);
  EXPECT_EQ(con.beeps().size(), 2u);
  EXPECT_EQ(con.beeps()[0], (FakeConsole::Beeped{150, 16}));
  EXPECT_EQ(Waiting(0) + Waiting(1) + Waiting(2), "111");
}

TEST_F(AcceptTest, GoingBackwardsPassesOverStops) {
  const ScreenDesc d = Fields("PSSP");
  auto w = e.Open(d);
  con.Type({key::kEnter, key::kEsc, key::kEnter});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(Run(), 3);
  EXPECT_EQ(Run(), 1);  // Esc on field 4 walked back to field 1, which waited
  EXPECT_EQ(Waiting(1) + Waiting(2), "41");
  EXPECT_TRUE(con.beeps().empty());
}

TEST_F(AcceptTest, WalkingBackToAStopReturnsWithTheKeyThatWentBack) {
  const ScreenDesc d = Fields("SSP");
  auto w = e.Open(d);
  EXPECT_EQ(Run(), 1);
  e.Select(3);
  con.Type(key::kUp);
  // No pause lies before field 3, so the walk ends on a stop, and a stop reads no key that could
  // replace the Up.
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(e.LastKey(), key::kUp);
  EXPECT_TRUE(con.beeps().empty());
}

TEST_F(AcceptTest, ASelectClearsTheMarksOfTheFieldsItJumpsOver) {
  const ScreenDesc d = Fields("PPPP");
  auto w = e.Open(d);
  con.Type({key::kEnter, key::kEnter, key::kEsc, key::kEsc, key::kEnter});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(Run(), 1);  // Esc on 3 back to 2, Esc on 2 back to 1
  // Fields 1-3 are all marked; a select from 1 to 4 clears 2 and 3.
  e.Select(4);
  con.Type({key::kEsc, key::kEnter});
  EXPECT_EQ(Run(), 1);
  // Waits 0 to 4 went to fields 1, 2, 3, 2 and 1. Wait 5 is field 4, and wait 6 is where its Esc
  // led; with the marks still set that would be field 3.
  EXPECT_EQ(Waiting(5) + Waiting(6), "41");
}

TEST_F(AcceptTest, CompleteModePassesPausesWithoutShowingThem) {
  const ScreenDesc d = Fields("PPP");
  auto w = e.Open(d);
  con.Type('a');
  EXPECT_EQ(Run(), 1);
  // Selected before complete mode is switched on, because selecting the field just completed would
  // switch it off again.
  e.SelectRelative(0);
  e.CompleteMode();
  EXPECT_TRUE(e.complete_mode());
  EXPECT_EQ(e.LastKey(), 0);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(Run(), 3);
  EXPECT_EQ(con.seen.size(), 1u);  // no key read, no text shown
  EXPECT_EQ(e.LastKey(), 0);
  EXPECT_FALSE(e.complete_mode());  // switched off past the last field
  con.Type(key::kEnter);
  EXPECT_EQ(Run(), 3);
  EXPECT_EQ(con.seen.size(), 2u);
}

TEST_F(AcceptTest, SelectingTheFieldJustCompletedEndsCompleteMode) {
  const ScreenDesc d = Fields("PP");
  auto w = e.Open(d);
  e.CompleteMode();
  EXPECT_EQ(Run(), 1);
  e.SelectRelative(0);
  EXPECT_FALSE(e.complete_mode());
  con.Type('k');
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(e.LastKey(), 'k');
}

TEST_F(AcceptTest, AlertTableHoldsSixteenEntries) {
  // These take 15 entries, 0x841 to 0x84F. The range after them takes one more however many keys
  // it covers, which fills the table.
  for (int i = 0; i < 15; ++i) e.Alert(0x841 + i);
  e.AlertRange('a', 'f');  // the 16th
  e.Alert(key::kF1);       // a 17th: ignored
  EXPECT_TRUE(e.IsAlerted(0x841));
  EXPECT_TRUE(e.IsAlerted(0x84F));
  EXPECT_TRUE(e.IsAlerted('a'));
  EXPECT_TRUE(e.IsAlerted('c'));
  EXPECT_TRUE(e.IsAlerted('f'));
  EXPECT_FALSE(e.IsAlerted('g'));
  EXPECT_FALSE(e.IsAlerted(key::kF1));
  e.ClearAlerts();
  EXPECT_FALSE(e.IsAlerted('a'));
  e.Alert(key::kF1);
  EXPECT_TRUE(e.IsAlerted(key::kF1));
}

TEST_F(AcceptTest, AnAlertedKeyEndsAPauseForwardsEvenWhenItIsEsc) {
  const ScreenDesc d = Fields("PP");
  auto w = e.Open(d);
  // Without the alert, Esc on field 2 would go back to field 1 and wait there.
  e.Alert(key::kEsc);
  con.Type(key::kEnter);
  EXPECT_EQ(Run(), 1);
  con.Type(key::kEsc);
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(e.LastKey(), key::kEsc);
}

TEST_F(AcceptTest, F1IsAnOrdinaryKeyUnlessAlerted) {
  const ScreenDesc d = Fields("PP");
  auto w = e.Open(d);
  con.Type(key::kF1);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(e.LastKey(), key::kF1);
}

TEST_F(AcceptTest, IdleBlankingAndTheWakingKey) {
  struct {
    uint32_t idle;
    int blankings;
    // One tick short of the limit the screen stays on and 'x' completes the pause. At the limit
    // 'x' only wakes the display and is lost, so Enter completes it.
    int last_key;
  } cases[] = {{kIdleBlankTicks - 1, 0, 'x'}, {kIdleBlankTicks, 1, key::kEnter}};
  for (const auto& c : cases) {
    // A new console for each case, since the first leaves its Enter unread.
    PeekConsole console;
    Engine engine(console, "1.0");
    const ScreenDesc d = Fields("P");
    auto w = engine.Open(d);
    console.Idle(c.idle);
    console.Type({'x', key::kEnter});
    engine.Accept();
    EXPECT_EQ(console.blankings(), c.blankings);
    EXPECT_EQ(engine.LastKey(), c.last_key);
    EXPECT_TRUE(console.display_on());
    EXPECT_TRUE(console.beeps().empty());
  }
}

TEST_F(AcceptTest, OpeningAScreenResetsTheLastKey) {
  const ScreenDesc d = Fields("P");
  auto w = e.Open(d);
  con.Type('q');
  e.Accept();
  EXPECT_EQ(e.LastKey(), 'q');
  auto w2 = e.Open(d);
  EXPECT_EQ(e.LastKey(), 0);
}

}  // namespace
}  // namespace tq::test
