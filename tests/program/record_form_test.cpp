// The record form on a real terminal: its cells and colours, paging through
// all 200 lines, an edit saved and found again after a restart, edits
// abandoned with Esc and Ctrl-Esc, keys typed at speed and in one packet,
// F1, and an empty file going straight to the add form.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/harness.h"
#include "tests/program/record_screens.h"
#include "tests/program/screens.h"

namespace tq::e2e {
namespace {

TEST(ReadingForm, CellsColoursAndPagingThroughAllLines) {
  Session s;
  ASSERT_TRUE(OpenList(s, FullRecordSource('B')));
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.ExpectScreen(kFullScreen, 0x3F, FormPicture('B', FullRows('B', 1))));
  ASSERT_TRUE(s.Settle());
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.cursor_row(), 5);
  EXPECT_EQ(s.cursor_col(), 3);
  // Two cursor shapes: overwrite (the form's start mode) and insert.
  const CursorShape overwrite = s.cursor_shape();
  s.Press(Key::kInsert);
  ASSERT_TRUE(s.ExpectThat([&] { return s.cursor_shape() != overwrite; }, "the insert cursor"));
  s.Press(Key::kInsert);
  ASSERT_TRUE(s.ExpectThat([&] { return s.cursor_shape() == overwrite; }, "the overwrite cursor"));
  ASSERT_TRUE(s.Settle());
  const int bells = s.bells();
  for (int page = 1; page < 10; ++page) {
    SCOPED_TRACE(page);
    s.Press(Key::kPageDown);
    ASSERT_TRUE(s.ExpectScreen(kFullScreen, 0x3F, FormPicture('B', FullRows('B', page * 20 + 1))));
    EXPECT_EQ(s.cursor_row(), 5) << "the cursor keeps its place in the field";
  }
  s.Press(Key::kPageDown);  // lines 181-200 already shown
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.bells(), bells + 1);
  s.Press(Key::kPageUp, kCtrl);
  ASSERT_TRUE(s.ExpectScreen(kFullScreen, 0x3F, FormPicture('B', FullRows('B', 1))));
  // Esc on the unchanged text closes the form: the list is back.
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.ExpectScreen(kListRect, 0x70, ListPicture('B', ' ', 1)));
}

// Down on the text's bottom row and Up on its top row move the text by one
// line, through the terminal's own scrolling; the screen is the form as a
// full repaint draws it.
TEST(ReadingForm, ALineScrollIsTheTerminalsAndShowsTheFormWhole) {
  Session s;
  ASSERT_TRUE(OpenList(s, FullRecordSource('B')));
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.ExpectScreen(kFullScreen, 0x3F, FormPicture('B', FullRows('B', 1))));
  for (int i = 0; i < 19; ++i) s.Press(Key::kDown);
  ASSERT_TRUE(s.Settle());
  s.ClearOutput();
  s.Press(Key::kDown);
  ASSERT_TRUE(s.ExpectScreen(kFullScreen, 0x3F, FormPicture('B', FullRows('B', 2))));
  EXPECT_NE(s.output().find("\x1b[5;24r"), std::string::npos) << "a scroll region";
  EXPECT_LT(s.output().size(), 250u);
  for (int i = 0; i < 19; ++i) s.Press(Key::kUp);
  s.Press(Key::kUp);
  ASSERT_TRUE(s.ExpectScreen(kFullScreen, 0x3F, FormPicture('B', FullRows('B', 1))));
  EXPECT_EQ(s.cursor_row(), 5);
}

TEST(ReadingForm, EditSavedWithCtrlEnterIsFoundAfterARestart) {
  Session s;
  ASSERT_TRUE(OpenList(s, FullRecordSource('B')));
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.ExpectText(5, 3, FullLine('B', 1)));
  ASSERT_TRUE(s.Settle());
  s.Type("XY");
  s.Press(Key::kDown);
  s.Type("Q");
  ASSERT_TRUE(s.ExpectText(5, 3, "XY01"));
  s.Press(Key::kEnter, kCtrl);
  ASSERT_TRUE(s.ExpectScreen(kListRect, 0x70, ListPicture('B', ' ', 1)));
  ASSERT_TRUE(s.Settle());
  s.Press(Key::kEsc);  // to the menu
  ASSERT_TRUE(s.Settle());
  s.Press(Key::kEsc);  // quit
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_TRUE(s.CheckData());

  // A new run shows the edited text.
  Session again;
  ASSERT_TRUE(again.LoadData(FullRecordSource('B')));
  for (const char* name : {"BIBLE.DAT", "BIBLE.MEM", "BIBLE.K01"})
    again.WriteFile(name, s.ReadFile(name));
  ASSERT_TRUE(again.Start(AtMenuDate()));
  ASSERT_TRUE(again.ExpectThat([&] { return again.Attr(12, 30) == 0x70; }, "menu"));
  ASSERT_TRUE(again.Settle());
  again.Press(Key::kEnter);
  ASSERT_TRUE(again.Settle());
  again.Press(Key::kEnter);
  std::vector<std::string> rows = FullRows('B', 1);
  rows[0].replace(0, 2, "XY");
  rows[1][2] = 'Q';  // Down kept the column
  ASSERT_TRUE(again.ExpectScreen(kFullScreen, 0x3F, FormPicture('B', rows)));
}

// A paste is one action: in insert mode on a text with no pair of blanks
// anywhere every pasted character is refused, and in overwrite mode at the
// very end every one beeps; either paste beeps once, and the next key is
// answered at once (300 beeps would hold the keyboard for half a minute).
TEST(ReadingForm, APasteThatIsRefusedBeepsOnceAtItsEnd) {
  std::string line;
  while (line.size() < 76) line += "word ";
  line.resize(76);
  line.back() = 'z';  // no two blanks together, within a line or across
  std::string source = "@KEY B\n";
  for (int n = 0; n < 200; ++n) source += line + "\n";
  Session s;
  ASSERT_TRUE(OpenList(s, source));
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.ExpectText(5, 3, line));
  ASSERT_TRUE(s.Settle());
  const std::string paste = "\x1b[200~" + std::string(300, 'x') + "\x1b[201~";
  s.Press(Key::kInsert);
  ASSERT_TRUE(s.Settle());
  int bells = s.bells();
  s.SendBytes(paste);
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.bells(), bells + 1);
  EXPECT_EQ(s.Text(5, 3, 76), line) << "nothing was inserted";
  // Overwrite mode, on the text's last character.
  s.Press(Key::kInsert);
  s.Press(Key::kPageDown, kCtrl);
  for (int i = 0; i < 19; ++i) s.Press(Key::kDown);
  s.Press(Key::kEnd);
  ASSERT_TRUE(s.Settle());
  ASSERT_EQ(s.cursor_col(), 78);
  bells = s.bells();
  s.SendBytes(paste);
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.bells(), bells + 1);
  EXPECT_EQ(s.Text(24, 3, 76), line.substr(0, 75) + "x");
  s.Press(Key::kLeft);  // answered at once
  ASSERT_TRUE(s.ExpectThat([&] { return s.cursor_col() == 77; }, "the cursor one to the left"));
}

// The files hold a saved edit as soon as the form has closed: the program
// killed right then (no orderly end) leaves the edit on disk, and the
// abandoned edit of a second record is not there.
TEST(ReadingForm, SavedEditIsOnDiskWhenTheFormCloses) {
  Session s;
  ASSERT_TRUE(OpenList(s, "@KEY A\nThe first record.\n@KEY B\nThe second record.\n"));
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.ExpectText(5, 3, "The first record."));
  ASSERT_TRUE(s.Settle());
  s.Type("Saved");
  s.Press(Key::kEnter, kCtrl);
  ASSERT_TRUE(s.ExpectThat([&] { return s.Text(15, 23, 19) == "Press Enter to Read"; }, "list"));
  ASSERT_TRUE(s.Settle());
  s.Press(Key::kDown);
  ASSERT_TRUE(s.Settle());
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.ExpectText(5, 3, "The second record."));
  ASSERT_TRUE(s.Settle());
  s.Type("Dropped");
  ASSERT_TRUE(s.ExpectText(5, 3, "Droppedond record."));
  s.Press(Key::kEsc, kCtrl);
  ASSERT_TRUE(s.ExpectThat([&] { return s.Text(15, 23, 19) == "Press Enter to Read"; }, "list"));
  ASSERT_TRUE(s.Settle());
  s.Signal(SIGKILL);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 128 + SIGKILL);
  EXPECT_TRUE(s.CheckData());
  const std::string dump = s.DumpData();
  EXPECT_NE(dump.find("Savedirst record."), std::string::npos) << dump;
  EXPECT_NE(dump.find("The second record."), std::string::npos) << dump;
  EXPECT_EQ(dump.find("Dropped"), std::string::npos) << dump;
}

TEST(ReadingForm, AbandonedEditsLeaveTheFilesUnchanged) {
  struct Case {
    const char* what;
    bool ctrl_esc;
  } cases[] = {{"Esc undoes, Esc leaves", false}, {"Ctrl-Esc", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    ASSERT_TRUE(OpenList(s, FullRecordSource('B')));
    const std::string files[] = {s.ReadFile("BIBLE.DAT"), s.ReadFile("BIBLE.MEM"),
                                 s.ReadFile("BIBLE.K01")};
    s.Press(Key::kEnter);
    ASSERT_TRUE(s.ExpectText(5, 3, FullLine('B', 1)));
    ASSERT_TRUE(s.Settle());
    s.Type("changed");
    ASSERT_TRUE(s.ExpectText(5, 3, "changed"));
    if (c.ctrl_esc) {
      s.Press(Key::kEsc, kCtrl);
    } else {
      s.Press(Key::kEsc);
      ASSERT_TRUE(s.ExpectText(5, 3, FullLine('B', 1)));  // undone, still in the form
      ASSERT_TRUE(s.Settle());
      EXPECT_EQ(s.Text(1, 33, 15), "ible Talequarry");
      s.Press(Key::kEsc);
    }
    ASSERT_TRUE(s.ExpectScreen(kListRect, 0x70, ListPicture('B', ' ', 1)));
    // Open the form again: the text is the stored one.
    s.Press(Key::kEnter);
    ASSERT_TRUE(s.ExpectText(5, 3, FullLine('B', 1)));
    s.Press(Key::kEsc, kCtrl);
    ASSERT_TRUE(s.Settle());
    s.Press(Key::kEsc, kCtrl);  // list
    ASSERT_TRUE(s.Settle());
    s.Press(Key::kEsc, kCtrl);  // menu
    ASSERT_TRUE(s.WaitExit());
    EXPECT_EQ(s.ReadFile("BIBLE.DAT"), files[0]);
    EXPECT_EQ(s.ReadFile("BIBLE.MEM"), files[1]);
    EXPECT_EQ(s.ReadFile("BIBLE.K01"), files[2]);
  }
}

// Esc and Enter arriving together (a fast double tap, or one packet over
// SSH) send ESC CR, which is also how most terminals send Alt-Enter: it
// must undo, never store what the user meant to undo.
TEST(ReadingForm, EscAndEnterInOnePacketUndoAndStoreNothing) {
  Session s;
  ASSERT_TRUE(OpenList(s, FullRecordSource('B')));
  const std::string memo = s.ReadFile("BIBLE.MEM");
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.ExpectText(5, 3, FullLine('B', 1)));
  ASSERT_TRUE(s.Settle());
  s.Type("changed");
  ASSERT_TRUE(s.ExpectText(5, 3, "changed"));
  ASSERT_TRUE(s.Settle());
  s.SendBytes("\x1b\r");
  ASSERT_TRUE(s.ExpectText(5, 3, FullLine('B', 1)));  // undone, still in the form
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.Text(1, 33, 15), "ible Talequarry");
  EXPECT_EQ(s.ReadFile("BIBLE.MEM"), memo);
  s.Press(Key::kEsc, kCtrl);
  ASSERT_TRUE(s.ExpectScreen(kListRect, 0x70, ListPicture('B', ' ', 1)));
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.ReadFile("BIBLE.MEM"), memo);
}

// Keys typed at speed while the program is busy are the keys typed: QZ,
// then Up twice on the first line (two beeps of 110 ms hold the program),
// and while they sound Esc and, 95 ms later, Ctrl-J. The Esc undoes and
// Ctrl-J stores the original text and goes back to the list, as the same
// keys typed slowly do; read together after the beeps they were once one
// Alt key.
TEST(ReadingForm, EscThenCtrlJTypedDuringBeepsUndoThenStore) {
  struct Outcome {
    std::string screen;  // once the keys are answered
    std::string dump;    // the records after the end
  };
  Outcome outcomes[2];
  for (const bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "typed while the beeps sound" : "typed slowly");
    Session s;
    // The system's own clock: the beeps hold the program for their real time.
    ASSERT_TRUE(s.LoadData("@KEY A\nabc def  ghi\n"));
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.ExpectText(12, 30, "Enter Bible TaleQuarry"));
    ASSERT_TRUE(s.Settle());
    s.Press(Key::kEnter);  // the list
    ASSERT_TRUE(s.Settle());
    s.Press(Key::kEnter);  // the form
    ASSERT_TRUE(s.ExpectText(5, 3, "abc def  ghi"));
    ASSERT_TRUE(s.Settle());
    const int bells = s.bells();
    s.Type("QZ");
    if (!fast) {
      ASSERT_TRUE(s.ExpectText(5, 3, "QZc def  ghi"));
    }
    s.Press(Key::kUp);
    s.Press(Key::kUp);
    // Typed fast, Esc comes once the first beep holds the program.
    if (fast) {
      ASSERT_TRUE(s.ExpectThat([&] { return s.bells() > bells; }, "the first beep"));
    } else {
      ASSERT_TRUE(s.Settle());
    }
    s.SendBytes("\x1b");  // a lone ESC, as most terminals send Esc
    if (fast) {
      std::this_thread::sleep_for(std::chrono::milliseconds(95));
    } else {
      ASSERT_TRUE(s.Settle());
    }
    s.SendBytes("\n");  // Ctrl-J: Ctrl-Enter, store
    ASSERT_TRUE(s.Settle());
    EXPECT_EQ(s.bells(), bells + 2);
    Outcome& o = outcomes[fast ? 0 : 1];
    o.screen = s.Picture(kFullScreen, 0x70);
    s.Press(Key::kEsc, kCtrl);  // from the list to the menu, from the menu the end
    ASSERT_TRUE(s.Settle());
    if (!s.exited()) s.Press(Key::kEsc, kCtrl);
    ASSERT_TRUE(s.WaitExit());
    o.dump = s.DumpData();
  }
  // Typed slowly: stored, back at the list, the text as it was.
  EXPECT_NE(outcomes[1].screen.find("Press Enter to Read"), std::string::npos)
      << outcomes[1].screen;
  EXPECT_NE(outcomes[1].dump.find("abc def  ghi"), std::string::npos) << outcomes[1].dump;
  EXPECT_EQ(outcomes[0].screen, outcomes[1].screen);
  EXPECT_EQ(outcomes[0].dump, outcomes[1].dump);
}

TEST(ReadingForm, F1ShowsTheAboutScreenOverTheFormAndComesBack) {
  Session s;
  ASSERT_TRUE(OpenList(s, FullRecordSource('B')));
  const std::string data = s.ReadFile("BIBLE.MEM");
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.ExpectText(5, 3, FullLine('B', 1)));
  s.Press(Key::kPageDown);
  ASSERT_TRUE(s.ExpectText(5, 3, FullLine('B', 21)));
  s.Type("Q");
  ASSERT_TRUE(s.ExpectText(5, 3, "Q021"));
  s.Press(Key::kF1);
  // The text area (row 5, column 3, width 76) is the last output position.
  ASSERT_TRUE(s.ExpectScreen(AboutRect(6), 0x1F, AboutPicture(true)));
  ASSERT_TRUE(s.Settle());
  s.Press(Key::kEnter);
  // Back with the view at the top and the cursor on the first line and
  // column; the typed character was stored into the record buffer.
  std::vector<std::string> rows = FullRows('B', 1);
  ASSERT_TRUE(s.ExpectScreen(kFullScreen, 0x3F, FormPicture('B', rows)));
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.cursor_row(), 5);
  EXPECT_EQ(s.cursor_col(), 3);
  s.Press(Key::kPageDown);
  ASSERT_TRUE(s.ExpectText(5, 3, "Q021"));
  // Ctrl-Esc: nothing written.
  s.Press(Key::kEsc, kCtrl);
  ASSERT_TRUE(s.ExpectScreen(kListRect, 0x70, ListPicture('B', ' ', 1)));
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.ReadFile("BIBLE.MEM"), data);
}

TEST(ReadingForm, EmptyFileGoesStraightToTheAddForm) {
  Session s;
  ASSERT_TRUE(OpenList(s, kEmpty));
  ASSERT_TRUE(s.ExpectScreen(kFullScreen, 0x3F, FormPicture(' ', {})));
  // Leaving without adding returns to the menu.
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.ExpectThat([&] { return s.Text(1, 1, 1) == " " && s.Attr(12, 30) == 0x70; },
                           "the menu again"));
  ASSERT_TRUE(s.Settle());
  EXPECT_NE(s.Text(15, 23, 19), "Press Enter to Read");

  // Adding: the record gets a blank key, and the list then waits on it.
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.ExpectScreen(kFullScreen, 0x3F, FormPicture(' ', {})));
  ASSERT_TRUE(s.Settle());
  s.Type("A first myth");
  s.Press(Key::kEnter, kCtrl);
  ASSERT_TRUE(s.ExpectThat([&] { return s.Text(15, 23, 19) == "Press Enter to Read"; }, "list"));
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.Text(15, 42, 3), "   ");
  EXPECT_EQ(s.Attr(15, 42), 0x07) << "the bar on the blank first line";
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.ExpectScreen(kFullScreen, 0x3F, FormPicture(' ', {"A first myth"})));
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.ExpectThat([&] { return s.Text(15, 23, 19) == "Press Enter to Read"; }, "list"));
  ASSERT_TRUE(s.Settle());
  // Ctrl-Esc from the form comes back to this list too, not past it.
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.ExpectScreen(kFullScreen, 0x3F, FormPicture(' ', {"A first myth"})));
  ASSERT_TRUE(s.Settle());
  s.Press(Key::kEsc, kCtrl);
  ASSERT_TRUE(s.ExpectThat([&] { return s.Text(15, 23, 19) == "Press Enter to Read"; }, "list"));
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.Text(15, 23, 19), "Press Enter to Read") << "still the list, not the menu";
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.Settle());
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_NE(s.DumpData().find("A first myth"), std::string::npos) << s.DumpData();
}

}  // namespace
}  // namespace tq::e2e
