// The built program in a real terminal emulator (xterm or kitty) on a
// private X server (Xvfb), typed at with real X key events (xdotool, which
// goes through the XTEST extension as a keyboard would) and read back
// through screenshots of the terminal's window (xwd) and the data files.
//
//   tq::rt::XTerminal t(tq::rt::Terminal::kXterm);
//   ASSERT_TRUE(t.LoadData("@KEY B\n..."));
//   ASSERT_TRUE(t.Start({}));
//   ASSERT_TRUE(t.ExpectCellColour(12, 35, kGrey, "the first item lit"));
//   t.Keys({"Down"});
//   ...
//   ASSERT_TRUE(t.WaitExit());    // the program's exit status, stty before/after
//   ASSERT_TRUE(t.Probe(...));    // bytes the terminal sends after the end
//
// The program runs under tests/real_terminals/run_in_terminal.sh inside the
// terminal: it records `stty -g` before and after the program and then
// reads the raw bytes of a few keys typed afterwards, so a test can tell
// the terminal was given back as it was.
//
// Every wait has a deadline (TQ_RT_TIMEOUT_MS, default 15 s); a program
// that behaves is never waited for longer than it takes. TQ_RT_KEEP=1
// keeps the working directories (screenshots of failures are kept there
// in any case as fail-*.xwd).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tq::rt {

enum class Terminal { kXterm, kKitty };
const char* TerminalName(Terminal t);
inline void PrintTo(Terminal t, std::ostream* os) { *os << TerminalName(t); }

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
std::string ToString(Rgb c);
inline void PrintTo(Rgb c, std::ostream* os) { *os << ToString(c); }

// A screenshot of a window: 24-bit pixels, row by row.
struct Shot {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// Decodes an X window dump (the xwd file format, TrueColor, 24 or 32 bits
// a pixel); nullopt when the bytes are not one.
std::optional<Shot> DecodeXwd(std::string_view bytes);

// Why the real-terminal tests cannot run here (a missing program, no X
// server), or empty when they can; `also` names further programs a test
// runs in the terminal.
std::string MissingTools(Terminal t, const std::vector<std::string>& also = {});

// Runs argv to its end (killed after timeout_ms) and gives its exit status
// (or 128 + signal) and what it wrote to standard output.
struct Ran {
  int status = -1;
  std::string out;
};
Ran RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               int timeout_ms);

// A private X server on a display number nobody uses, gone with the object.
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool ok() const { return display_ >= 0; }
  const std::string& error() const { return error_; }
  std::string display() const { return ":" + std::to_string(display_); }

 private:
  pid_t pid_ = -1;
  int display_ = -1;
  std::string error_;
};

struct StartOptions {
  std::vector<std::string> args{};                         // the program's arguments
  bool truecolor = false;                                  // COLORTERM=truecolor
  std::vector<std::pair<std::string, std::string>> env{};  // further variables
  std::vector<std::string> command{};                      // run this instead of the program
  // The terminal's own background (what its erases leave where it lacks
  // background-colour-erase), Palette(0) unless given: Debian's xterm has
  // black on white.
  std::optional<Rgb> background{};
  std::vector<std::string> xterm_resources{};  // more -xrm lines for xterm
};

class XTerminal {
 public:
  explicit XTerminal(Terminal terminal);
  ~XTerminal();  // ends the terminal and the X server, removes the files
  XTerminal(const XTerminal&) = delete;
  XTerminal& operator=(const XTerminal&) = delete;

  Terminal terminal() const { return terminal_; }
  const std::string& dir() const { return work_; }
  // Writes BIBLE.DAT/.MEM/.K01 for SOURCE (the data tool's format).
  ::testing::AssertionResult LoadData(std::string_view source);
  // `talequarry-data dump` of the working directory.
  std::string DumpData() const;

  // Opens the terminal (80x25, the palette below) running the program in
  // the working directory and waits until its window is mapped.
  ::testing::AssertionResult Start(const StartOptions& options);

  // Key names as xdotool knows them ("Down", "ctrl+Return", "KP_Multiply"),
  // sent to the terminal's window one after the other as real key events.
  ::testing::AssertionResult Keys(const std::vector<std::string>& keys);
  // A press and release of mouse button 1-5 (4 and 5: the wheel up and
  // down one notch) with the pointer on the centre of cell (row, col).
  ::testing::AssertionResult Click(int row, int col, int button);
  // Text typed character by character.
  ::testing::AssertionResult Type(std::string_view text);

  // A screenshot of the terminal's window.
  std::optional<Shot> Screenshot() const;
  // The colour at the centre of screen cell (row, col), 1-based; the 3x3
  // pixels round the centre must agree (a blank cell: its background).
  std::optional<Rgb> CellColour(const Shot& shot, int row, int col) const;
  // Whether the cell holds a line across its width (horizontal) or height
  // (vertical), give or take two pixels, in a colour nearer `ink` than
  // `paper`, as box lines are drawn and most letters are not.
  bool CellHasLine(const Shot& shot, int row, int col, bool horizontal, Rgb ink, Rgb paper) const;
  // The cell's pixels as text ('#' nearer ink, '.' nearer paper), for a
  // failure message.
  std::string CellPicture(const Shot& shot, int row, int col, Rgb ink, Rgb paper) const;
  // Waits until every cell listed shows its colour; on failure keeps the
  // last screenshot as fail-<what>.xwd in the working directory.
  struct CellIs {
    int row, col;
    Rgb colour;
  };
  ::testing::AssertionResult ExpectCells(const std::vector<CellIs>& cells, std::string_view what);
  ::testing::AssertionResult ExpectCellColour(int row, int col, Rgb colour, std::string_view what) {
    return ExpectCells({{row, col, colour}}, what);
  }

  // Waits for the program to end; then exit_status() is its status, and
  // the terminal's line settings after it must be those before it.
  ::testing::AssertionResult WaitExit();
  int exit_status() const { return exit_status_; }
  // After WaitExit: types `keys` (which must end with "period") at the
  // shell's side and gives the bytes the terminal sent for them in hex
  // ("1b 5b 41 ..."), without the final '.'.
  ::testing::AssertionResult Probe(const std::vector<std::string>& keys, std::string* hex);
  // What the terminal wrote to its standard error (kitty's warnings).
  std::string TerminalLog() const;

  // The palette the terminal is given in 16-colour mode, by ANSI index.
  static Rgb Palette(int ansi_index);

 private:
  ::testing::AssertionResult WaitForFile(const std::string& name, int timeout_ms) const;
  std::vector<std::string> Env(const StartOptions& options) const;
  std::vector<std::string> XEnv() const;
  ::testing::AssertionResult Focus();
  void KeepShot(const std::string& what) const;

  Terminal terminal_;
  XServer x_;
  std::string root_;  // temporary folder: work/, home/ and the logs
  std::string work_;
  std::string home_;
  std::string name_;    // the window's instance name
  std::string window_;  // X window id
  pid_t terminal_pid_ = -1;
  int exit_status_ = -1;
};

}  // namespace tq::rt
