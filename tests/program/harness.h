// Screen tests of the real program: runs the built binary on a
// pseudo-terminal (80x25 unless asked otherwise) in a fresh temporary
// working directory, types real terminal bytes, and reads the screen back
// through a terminal emulator as code page 437 characters with PC
// attribute bytes.
//
//   tq::e2e::Session s;
//   ASSERT_TRUE(s.LoadData("@KEY B\nline one\n"));   // BIBLE.* into s.dir()
//   ASSERT_TRUE(s.Start({.faketime = "1994-03-05 12:00:00"}));
//   ASSERT_TRUE(s.ExpectScreen({2, 21, 20, 60}, 0x3F, R"(
//       ╔══════...══╗|
//       ...
//   )"));
//   s.Press(tq::e2e::Key::kDown);
//   ASSERT_TRUE(s.Settle());
//   s.Press(tq::e2e::Key::kEsc);
//   ASSERT_TRUE(s.WaitExit());
//   EXPECT_EQ(s.exit_status(), 0);
//
// Expected screens: one line per row of the rectangle, each exactly as wide
// as the rectangle (markup not counted) and closed by '|'; "|*N" repeats the
// row N times in all. Cells are in the base attribute unless inside a run
// "{AA:text}" (AA = attribute byte in hex, 9E = blinking yellow on blue) or
// "{key:text}" with a spelled-out key as AttrKey() gives it (d/d for the
// terminal's default colours, i196/i21 for palette entries outside the PC
// set, #rrggbb for direct colours that are not VGA ones, +bold, +rev, ...).
// Leading blanks before the rectangle's first cell are indentation; there
// is no escape for '{' and '}' as cell characters.
//
// Every wait has a deadline (5 s, or TQ_E2E_TIMEOUT_MS); a program that
// behaves is never waited for longer than it takes to answer. TQ_E2E_KEEP=1
// keeps the working directories. tests/program/screens.h has the program's
// fixed screens (main menu, about screen, stop box) and StartAtMenu().
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tq::e2e {

// A rectangle of screen cells, 1-based and inclusive, as (top, left,
// bottom, right).
struct Rect {
  int top = 1;
  int left = 1;
  int bottom = 25;
  int right = 80;
};
inline constexpr Rect kFullScreen{1, 1, 25, 80};

// Keys typed through the emulator's own keyboard encoder: the bytes are the
// ones xterm sends in the modes the program has switched on (Up is ESC [ A,
// or ESC O A in application cursor mode; Ctrl-Enter is CSI 13;5u).
enum class Key {
  kEnter,
  kTab,
  kBackspace,
  kEsc,
  kUp,
  kDown,
  kLeft,
  kRight,
  kInsert,
  kDelete,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kKp0,
  kKp1,
  kKp2,
  kKp3,
  kKp4,
  kKp5,
  kKp6,
  kKp7,
  kKp8,
  kKp9,
  kKpMultiply,
  kKpPlus,
  kKpComma,
  kKpMinus,
  kKpPeriod,
  kKpDivide,
  kKpEnter,
};
// Modifier bits, to be or-ed: Press(Key::kEnter, kCtrl).
inline constexpr int kShift = 1;
inline constexpr int kAlt = 2;
inline constexpr int kCtrl = 4;

enum class CursorShape { kBlock, kUnderline, kBar };

// How the terminal answers the program's questions at start (the kitty
// keyboard query CSI ? u, DECRQM CSI ? mode $ p, the primary device
// attributes CSI c): as the emulator does (libvterm: device attributes and
// the modes it knows, no kitty protocol), not at all, or as kitty does
// (kitty protocol, synchronized output, bracketed paste and the SGR mouse;
// no metaSendsEscape), or as kitty does but only when the test calls
// SendHeldAnswers() (a terminal slow to answer).
enum class Answers { kEmulator, kNone, kKitty, kKittyLate };

// How the program is started.
struct StartOptions {
  std::vector<std::string> args{};      // arguments after the program name
  std::string term = "xterm-256color";  // TERM; "linux*": bold reads as bright
  std::string colorterm{};              // COLORTERM; empty = unset
  std::string faketime{};               // "1994-03-05 12:00:00": the clock starts there
  std::vector<std::pair<std::string, std::string>> env{};  // further variables; each
                                                           // replaces the harness's own
  int rows = 25;                                           // terminal size at start
  int cols = 80;
  bool stdin_null = false;             // standard input from /dev/null
  bool stdout_pipe = false;            // standard output into captured_stdout()
  bool stderr_pipe = false;            // standard error into captured_stderr()
  std::vector<std::string> command{};  // run this instead of the program
  Answers answers = Answers::kEmulator;
};

class Session {
 public:
  Session();   // makes the temporary working directory; starts nothing
  ~Session();  // kills the child if it still runs, removes the directory
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // --- the working directory -------------------------------------------
  const std::filesystem::path& dir() const;
  std::filesystem::path Path(std::string_view name) const { return dir() / name; }
  // Writes the three data files for the records in SOURCE (the data tool's
  // source format) into dir(). Built once per source text and copied.
  ::testing::AssertionResult LoadData(std::string_view source);
  // `talequarry-data check` on dir(): every block, the key file and the memo
  // links verified.
  ::testing::AssertionResult CheckData() const;
  // `talequarry-data dump` of dir(): the records in the source format.
  std::string DumpData() const;
  bool Exists(std::string_view name) const;
  // The names of the files in dir(), sorted.
  std::vector<std::string> Files() const;
  std::string ReadFile(std::string_view name) const;
  void WriteFile(std::string_view name, std::string_view bytes) const;
  void Remove(std::string_view name) const;
  // Leaves the file readable only, also for a program running as root:
  // then the program is started under uid/gid 65534 with dir() handed to it,
  // from a copy in a folder that user can read.
  void MakeReadOnly(std::string_view name);
  // Why the program cannot be run as that other user here (empty when it
  // can, or when it is not needed): for GTEST_SKIP, as a test that truly
  // cannot run is skipped, never passed.
  std::string CannotRunAsOther();

  // --- running -----------------------------------------------------------
  // Starts the program (or options.command) with dir() as its working
  // directory; waits for nothing.
  ::testing::AssertionResult Start(const StartOptions& options = {});
  // Starts the program and waits for its first screen: a program that draws
  // before it has switched the terminal to raw mode would echo the keys.
  ::testing::AssertionResult StartAndSettle(const StartOptions& options = {});
  pid_t pid() const;
  void Signal(int signo) const;
  // Changes the terminal's size; the kernel sends the child SIGWINCH.
  void Resize(int rows, int cols);

  // --- typing ------------------------------------------------------------
  void Press(Key key, int mods = 0);
  // One character, with modifiers as the emulator encodes them (Ctrl-C is
  // 0x03, Alt-x is ESC x).
  void PressChar(char32_t ch, int mods = 0);
  // Text as the terminal sends it, UTF-8 and all.
  void Type(std::string_view text);
  // Bytes exactly as given: other terminals' spellings, broken sequences.
  void SendBytes(std::string_view bytes);
  // With Answers::kKittyLate: the answers held back so far go out now.
  void SendHeldAnswers();

  // --- waiting (all with a deadline) -------------------------------------
  // The rectangle shows this picture, now or after more output.
  ::testing::AssertionResult ExpectScreen(Rect rect, int base_attr, std::string_view picture);
  // The text (UTF-8) stands at row, column.
  ::testing::AssertionResult ExpectText(int row, int col, std::string_view text);
  // Any predicate over the screen; `what` names it in the failure message.
  ::testing::AssertionResult ExpectThat(const std::function<bool()>& pred, std::string_view what);
  // The program showed these screens one after the other at some moment
  // (since output() held `from` bytes), even if only between two of its
  // escape sequences: for states that do not last, such as a status line.
  struct Shot {
    Rect rect;
    int base_attr;
    std::string picture;
  };
  ::testing::AssertionResult ExpectShownInOrder(const std::vector<Shot>& shots, size_t from = 0);
  // The program has finished reacting: every typed byte read, no output for
  // longer than the lone-Esc timeout, and the child blocked waiting for
  // input (or gone) with no process of its own running (a printer command).
  ::testing::AssertionResult Settle();
  // The child has ended; exit_status() then tells how.
  ::testing::AssertionResult WaitExit();

  // --- what the terminal shows ---------------------------------------------
  // The code page 437 code of the cell's character (a cell never written is
  // a blank), or -1 if the character has no such code.
  int Char(int row, int col) const;
  // The PC attribute byte of the cell, or -1 if its colours are not a PC
  // pair (then AttrKey() spells out what they are).
  int Attr(int row, int col) const;
  std::string AttrKey(int row, int col) const;
  // The characters of cells [col, col + len) of a row, as UTF-8.
  std::string Text(int row, int col, int len) const;
  std::string RowText(int row) const { return Text(row, 1, cols()); }
  // The rectangle in the expected-screen format, ready to paste.
  std::string Picture(Rect rect, int base_attr) const;
  // Compares the rectangle with a picture now (no waiting).
  ::testing::AssertionResult CheckScreen(Rect rect, int base_attr, std::string_view picture) const;
  int rows() const;
  int cols() const;

  // Cursor position (1-based), visibility and shape; the alternate screen.
  int cursor_row() const;
  int cursor_col() const;
  bool cursor_visible() const;
  CursorShape cursor_shape() const;
  bool alt_screen() const;
  // Number of BEL characters the program has sent.
  int bells() const;

  // Every byte the program wrote to the terminal so far.
  const std::string& output() const;
  void ClearOutput();
  const std::string& captured_stdout() const;
  const std::string& captured_stderr() const;

  // After WaitExit: the exit code, or 128 + the signal's number.
  bool exited() const;
  int exit_status() const;
  bool killed_by_signal() const;

  // Paths of the program under test and of the data tool.
  static std::string ProgramPath();
  static std::string DataToolPath();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tq::e2e
