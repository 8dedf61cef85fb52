// The harness itself, proved on plain commands: colours read back as PC
// attributes, the picture format, waiting, keys, the cursor, the bell,
// resizing, captured streams, the fake clock and read-only files.
#include "tests/program/harness.h"
#include "tests/program/screens.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tq::e2e {
namespace {

// Runs the script through bash in place of the program under test and leaves the other options at
// their defaults, so a caller can still change them before Start(), as FakeClockAndEnvironment
// does with faketime.
StartOptions Bash(const std::string& script) {
  StartOptions o;
  o.command = {"bash", "-c", script};
  return o;
}

// Shows every byte it reads, control bytes as ^X, at once.
constexpr const char* kShowBytes = "stty raw -echo; exec cat -v";

// The clear is sent before any colour is set, so blank cells keep the terminal's default colours
// and read as d/d, not 0x07. The octal bytes at the end are UTF-8: \342\225\224 is E2 95 94, the ╔
// that reads back as code 0xC9.
TEST(Harness, ColoursReadBackAsPcAttributes) {
  Session s;
  // 97;44 white on blue; 5;93;44 blinking yellow on blue; VGA brown on VGA
  // blue as direct colour; bold and 256-colour are not PC cells.
  ASSERT_TRUE(
      s.Start(Bash("printf '\\033[2J\\033[H\\033[0;97;44mAB\\033[0;5;93;44mC"
                   "\\033[0;38;2;170;85;0;48;2;0;0;170mE\\033[0;31;46mF\\033[0;1;34;40mD"
                   "\\033[0;38;5;196;48;5;21mG\\033[0m\\342\\225\\224\\342\\226\\221'")));
  ASSERT_TRUE(s.WaitExit());
  // ANSI and PC number the colours differently: ANSI blue is 4 but PC blue is 1, so bright white
  // (15) on blue gives 1 * 16 + 15 = 0x1F.
  EXPECT_EQ(s.Attr(1, 1), 0x1F);
  // Blink is the top bit: 0x80 + 0x10 (blue background) + 0x0E (yellow) = 0x9E.
  EXPECT_EQ(s.Attr(1, 3), 0x9E);
  EXPECT_EQ(s.Attr(1, 4), 0x16);
  EXPECT_EQ(s.Attr(1, 5), 0x34);  // ANSI red on ANSI cyan = PC red on PC cyan
  EXPECT_EQ(s.Attr(1, 6), -1);
  // AttrKey() keeps the ANSI palette numbers, so blue is i4 here and not PC 1. Bold stays a
  // separate mark because TERM is the default xterm-256color; only "linux*" makes it read as
  // bright.
  EXPECT_EQ(s.AttrKey(1, 6), "i4/i0+bold");
  EXPECT_EQ(s.AttrKey(1, 7), "i196/i21");
  EXPECT_EQ(s.AttrKey(1, 8), "d/d");
  EXPECT_EQ(s.Char(1, 8), 0xC9);   // ╔
  EXPECT_EQ(s.Char(1, 9), 0xB0);   // ░
  EXPECT_EQ(s.Char(1, 10), 0x20);  // never written
  EXPECT_TRUE(s.CheckScreen({1, 1, 2, 12}, 0x07, R"(
      {1F:AB}{9E:C}{16:E}{34:F}{i4/i0+bold:D}{i196/i21:G}{d/d:╔░   }|
      {d/d:            }|
  )"));
}

TEST(Harness, PictureFormat) {
  Session s;
  // Unlike the test above, the colours are set before the clear, so the erased cells take 0x07 and
  // match the base attribute without markup. The text |x| then lands on row 2, columns 3 to 5, in
  // 0x70.
  ASSERT_TRUE(
      s.Start(Bash("printf '\\033[0;37;40m\\033[2J\\033[2;3H\\033[0;30;47m|x|\\033[0;37;40m'")));
  ASSERT_TRUE(s.WaitExit());
  // Rows of blanks, a literal '|' inside a row, repeats and indentation.
  EXPECT_TRUE(s.CheckScreen({1, 1, 4, 6}, 0x07, R"(
        |
    {70:|x|} |
        |*2
  )")) << s.Picture({1, 1, 4, 6}, 0x07);
  // Only the last '|' closes the row; the cells are "|x|", three wide as the rectangle asks.
  EXPECT_TRUE(s.CheckScreen({2, 3, 2, 5}, 0x70, "|x||"));
  // Wrong width, wrong height and a wrong cell are all reported.
  auto narrow = s.CheckScreen({1, 1, 1, 6}, 0x07, "   |");
  EXPECT_FALSE(narrow);
  EXPECT_NE(std::string(narrow.message()).find("6 wide"), std::string::npos) << narrow.message();
  EXPECT_FALSE(s.CheckScreen({1, 1, 2, 6}, 0x07, "      |"));
  // Column 4 holds x, so y is the only difference. The message must give screen coordinates: row
  // 2, although it is the first row of this picture.
  auto wrong = s.CheckScreen({2, 1, 2, 6}, 0x07, "  {70:|y|} |");
  EXPECT_FALSE(wrong);
  EXPECT_NE(std::string(wrong.message()).find("row 2, column 4"), std::string::npos)
      << wrong.message();
  // Picture() indents by two blanks, so a blank row of six cells starts with eight. Rows 3 and 4
  // are equal and fold into "*2"; row 1 stays apart because row 2 comes between.
  EXPECT_EQ(s.Picture({1, 1, 4, 6}, 0x07), "        |\n    {70:|x|} |\n        |*2\n");
}

// Base attribute -1 goes with pictures that put every cell in a {d/d:...} run, as default colours
// have no PC byte. Screens between two shots may be left out, as BBB is. In the last check AAA
// still stands on the screen at the given offset, yet it must not count: only screens produced by
// later bytes do.
TEST(Harness, StatesThatDoNotLast) {
  Session s;
  // Three texts over one another in a single write, then a colour change.
  ASSERT_TRUE(s.Start(Bash("printf '\\033[HAAA\\033[HBBB\\033[HCCC\\033[H\\033[0;30;47mCCC'")));
  ASSERT_TRUE(s.WaitExit());
  ASSERT_TRUE(s.CheckScreen({1, 1, 1, 3}, 0x70, "CCC|"));
  EXPECT_TRUE(s.ExpectShownInOrder({{{1, 1, 1, 3}, -1, "{d/d:AAA}|"},
                                    {{1, 1, 1, 3}, -1, "{d/d:CCC}|"},
                                    {{1, 1, 1, 3}, 0x70, "CCC|"}}));
  // Both texts were shown, but in the other order, so this must fail.
  EXPECT_FALSE(
      s.ExpectShownInOrder({{{1, 1, 1, 3}, -1, "{d/d:CCC}|"}, {{1, 1, 1, 3}, -1, "{d/d:AAA}|"}}));
  EXPECT_FALSE(s.ExpectShownInOrder({{{1, 1, 1, 3}, -1, "{d/d:DDD}|"}}));
  // Looking only at what came after the first bytes.
  EXPECT_FALSE(s.ExpectShownInOrder({{{1, 1, 1, 3}, -1, "{d/d:AAA}|"}}, s.output().find("BBB")));
}

TEST(Harness, LessOnTheAlternateScreen) {
  Session s;
  std::string lines;
  for (int i = 1; i <= 40; ++i) lines += "line " + std::to_string(i) + "\n";
  s.WriteFile("text", lines);
  ASSERT_TRUE(s.Start({.command = {"less", "text"}}));
  // On 25 rows less shows 24 lines and keeps row 25 for its prompt. That leaves 16 of the 40
  // lines, so a single Page Down reaches (END).
  ASSERT_TRUE(s.ExpectText(24, 1, "line 24"));
  ASSERT_TRUE(s.Settle());
  EXPECT_TRUE(s.alt_screen());
  s.Press(Key::kPageDown);
  ASSERT_TRUE(s.ExpectThat([&] { return s.RowText(25).find("(END)") != std::string::npos; },
                           "(END) on row 25"));
  s.Type("q");
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_FALSE(s.alt_screen());
}

TEST(Harness, SettleWaitsForASlowAnswer) {
  Session s;
  // Settling first lets stty run before the key is typed; otherwise the terminal would echo it and
  // shift the answer. During the sleep bash is silent but has a child running, which must keep
  // Settle() from returning early.
  ASSERT_TRUE(s.StartAndSettle(Bash(
      "stty raw -echo; while IFS= read -r -n1 k; do sleep 0.3; printf 'got %s' \"$k\"; done")));
  const auto start = std::chrono::steady_clock::now();
  s.Type("a");
  ASSERT_TRUE(s.Settle());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  // Text() does not wait, so this also proves that the answer was on the screen when Settle()
  // returned.
  EXPECT_EQ(s.Text(1, 1, 5), "got a");
}

TEST(Harness, KeysAsXtermSendsThem) {
  struct Case {
    Key key;
    int mods;
    const char* shown;
  };
  const Case cases[] = {
      {Key::kUp, 0, "^[[A"}, {Key::kEnter, kCtrl, "^[[13;5u"},
      {Key::kF1, 0, "^[OP"}, {Key::kPageDown, 0, "^[[6~"},
      {Key::kEsc, 0, "^["},  {Key::kTab, kShift, "^[[Z"},
  };
  // A new session for each case makes every key's bytes start at row 1, column 1.
  for (const Case& c : cases) {
    Session s;
    ASSERT_TRUE(s.StartAndSettle(Bash(kShowBytes)));
    s.Press(c.key, c.mods);
    ASSERT_TRUE(s.ExpectText(1, 1, c.shown));
  }
  Session s;
  ASSERT_TRUE(s.StartAndSettle(Bash(kShowBytes)));
  // In raw mode Ctrl-C reaches cat as the byte 0x03 instead of raising a signal. The é is C3 A9 in
  // UTF-8, which cat -v shows as M-C and M-).
  s.PressChar(U'c', kCtrl);
  s.PressChar(U'x', kAlt);
  s.SendBytes("\x1b[1~");
  s.Type("é");
  ASSERT_TRUE(s.ExpectText(1, 1, "^C^[x^[[1~M-CM-)"));
}

TEST(Harness, CursorBellAndRawOutput) {
  Session s;
  ASSERT_TRUE(s.Start(Bash("printf '\\033[?25l\\033[5;7H\\a\\a\\033[4 q'")));
  ASSERT_TRUE(s.WaitExit());
  EXPECT_FALSE(s.cursor_visible());
  EXPECT_EQ(s.cursor_row(), 5);
  EXPECT_EQ(s.cursor_col(), 7);
  EXPECT_EQ(s.bells(), 2);
  EXPECT_EQ(s.cursor_shape(), CursorShape::kUnderline);
  // The comparison can be exact because the script prints no newline, which the terminal line
  // would turn into CR LF.
  EXPECT_EQ(s.output(), "\033[?25l\033[5;7H\a\a\033[4 q");
}

TEST(Harness, ResizeSignalsTheChild) {
  Session s;
  // The first stty size ends with a newline, so the trap prints the new size on row 2. The loop
  // keeps bash alive until the session's destructor kills it.
  ASSERT_TRUE(
      s.StartAndSettle(Bash("trap 'printf \"\\r%s \" \"$(stty size)\"' WINCH; stty size;"
                            " while true; do read -r -t 10 x; done")));
  ASSERT_TRUE(s.ExpectText(1, 1, "25 80"));
  s.Resize(30, 100);
  ASSERT_TRUE(s.ExpectThat([&] { return s.RowText(2).find("30 100") != std::string::npos; },
                           "the new size printed"));
  EXPECT_EQ(s.rows(), 30);
  EXPECT_EQ(s.cols(), 100);
}

TEST(Harness, StreamsStatusAndSignals) {
  Session s;
  // Both output streams go to pipes, so the terminal must receive nothing, and the captured lines
  // end in a plain \n.
  ASSERT_TRUE(
      s.Start({.stdin_null = true,
               .stdout_pipe = true,
               .stderr_pipe = true,
               .command = {"bash", "-c",
                           "test -t 0 || echo no-tty >&2; test -t 1 || echo piped; exit 3"}}));
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 3);
  EXPECT_FALSE(s.killed_by_signal());
  EXPECT_EQ(s.captured_stderr(), "no-tty\n");
  EXPECT_EQ(s.captured_stdout(), "piped\n");
  EXPECT_EQ(s.output(), "");

  Session t;
  // cat without arguments blocks on its input, so only the signal can end it.
  ASSERT_TRUE(t.StartAndSettle({.command = {"cat"}}));
  t.Signal(SIGTERM);
  ASSERT_TRUE(t.WaitExit());
  EXPECT_TRUE(t.killed_by_signal());
  EXPECT_EQ(t.exit_status(), 128 + SIGTERM);
}

TEST(Harness, FakeClockAndEnvironment) {
  Session s;
  // ${NAME-unset} without a colon gives "unset" only for a variable that does not exist; one set
  // to an empty string would print nothing. The check below reads 35 cells, one more than the 34
  // of the text, so the blank proves that nothing follows.
  StartOptions o = Bash("date '+%F'; echo \"$TERM/${COLORTERM-unset}/$LANG/${TMUX-unset}\"");
  o.faketime = "1994-03-05 12:00:00";
  ASSERT_TRUE(s.Start(o));
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.Text(1, 1, 10), "1994-03-05");
  EXPECT_EQ(s.Text(2, 1, 35), "xterm-256color/unset/C.UTF-8/unset ");
}

// A test's variable replaces the harness's own of that name: one entry,
// the test's value (getenv would return the first of two).
TEST(Harness, ATestsVariableReplacesTheHarnessesOwn) {
  Session s;
  const std::vector<std::pair<std::string, std::string>> mine = {
      {"PATH", "/nonexistent"}, {"HOME", "/h"},          {"TERM", "dumb"}, {"LANG", "C"},
      {"TZ", "Europe/Paris"},   {"XDG_CACHE_HOME", "/c"}};
  // env needs its full path, as PATH is replaced by a folder that does not exist.
  ASSERT_TRUE(s.Start({.env = mine, .stdout_pipe = true, .command = {"/usr/bin/env"}}));
  ASSERT_TRUE(s.WaitExit());
  ASSERT_EQ(s.exit_status(), 0);
  std::istringstream lines(s.captured_stdout());
  // Each name keeps a list of values, so a variable passed twice shows up as two entries and fails
  // the comparison.
  std::map<std::string, std::vector<std::string>> seen;
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    seen[line.substr(0, eq)].push_back(line.substr(eq + 1));
  }
  for (const auto& [name, value] : mine)
    EXPECT_EQ(seen[name], std::vector<std::string>{value}) << name;
}

// HOME and the XDG folders lie outside the working directory, so nothing a
// library keeps there (fontconfig's cache) is among the test's files; the
// lp first on the default PATH takes no job.
TEST(Harness, HomeAndXdgFoldersLieOutsideTheWorkingDirectory) {
  Session s;
  // A folder's name is printed only if mkdir and touch both worked, so the count of six below
  // fails if any of the folders cannot be written.
  ASSERT_TRUE(s.Start(
      {.stdout_pipe = true,
       .command = {"/bin/sh", "-c",
                   "for d in \"$HOME\" \"$XDG_CACHE_HOME\" \"$XDG_CONFIG_HOME\" \"$XDG_DATA_HOME\""
                   " \"$XDG_STATE_HOME\" \"$XDG_RUNTIME_DIR\"; do"
                   " mkdir -p \"$d/fontconfig\" && touch \"$d/fontconfig/x\" && echo \"$d\"; done;"
                   " echo job | lp 2>/dev/null; echo \"lp $?\""}}));
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 0);
  std::istringstream lines(s.captured_stdout());
  int folders = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("lp ")) {
      EXPECT_EQ(line, "lp 1") << "the harness's lp took a job";
      continue;
    }
    ++folders;
    EXPECT_FALSE(line.starts_with(s.dir().string())) << line << " is inside " << s.dir();
  }
  EXPECT_EQ(folders, 6) << s.captured_stdout();
  EXPECT_TRUE(s.Files().empty());
}

TEST(Harness, ReadOnlyFileRefusesWritesEvenForRoot) {
  Session s;
  s.WriteFile("f", "old");
  // This must come before CannotRunAsOther() and Start(), because the read-only file is what makes
  // another user necessary.
  s.MakeReadOnly("f");
  if (const std::string why = s.CannotRunAsOther(); !why.empty()) GTEST_SKIP() << why;
  // The redirection after fi hides bash's own error message, which would otherwise take row 1.
  // Creating g shows that the refusal comes from the file and not from the folder.
  ASSERT_TRUE(
      s.Start(Bash("if echo new > f; then echo wrote; else echo refused; fi 2>/dev/null;"
                   " echo more > g && echo dir-writable")));
  ASSERT_TRUE(s.WaitExit());
  EXPECT_NE(s.RowText(1).find("refused"), std::string::npos) << s.RowText(1);
  EXPECT_NE(s.RowText(2).find("dir-writable"), std::string::npos) << s.RowText(2);
  EXPECT_EQ(s.ReadFile("f"), "old");
}

TEST(Harness, TerminalRestoredCheckFindsModesLeftOn) {
  struct Case {
    const char* script;
    const char* fault;  // nullptr: restored
  };
  // The first script switches every mode on and off again; the others each leave one thing behind.
  // The modifyOtherKeys case goes on, off and on, so the last setting must count, and leaving the
  // alternate screen must not hide bracketed paste left on.
  const Case cases[] = {
      {"printf '\\033[?1049h\\033[>1u\\033[>4;2m\\033[?25l\\033[<u\\033[>4m\\033[?25h\\033[?1049l'",
       nullptr},
      {"printf '\\033[>1u'", "kitty keyboard"},
      {"printf '\\033[>4;1m\\033[>4;0m\\033[>4;2m'", "modifyOtherKeys"},
      {"printf '\\033[?1049h'", "alternate screen"},
      {"printf '\\033[?25l'", "hidden"},
      {"printf '\\033[?2004h\\033[?1049h\\033[?1049l'", "bracketed paste"},
      {"printf 'x\\r'", "normal screen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Session s;
    ASSERT_TRUE(s.Start(Bash(c.script)));
    ASSERT_TRUE(s.WaitExit());
    const auto restored = ExpectTerminalRestored(s);
    if (c.fault == nullptr) {
      EXPECT_TRUE(restored);
    } else {
      EXPECT_FALSE(restored);
      // The message must name the fault of this case, so a failure for some other reason does not
      // pass.
      EXPECT_NE(std::string(restored.message()).find(c.fault), std::string::npos)
          << restored.message();
    }
  }
}

}  // namespace
}  // namespace tq::e2e
