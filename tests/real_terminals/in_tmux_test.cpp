// The program in a tmux pane (a private server, no user configuration):
// the hidden cursor rests on the focus as tmux sees it (#{cursor_x},
// #{cursor_y}, 0-based), which is what a screen reader attached to the
// pane follows: the highlighted menu item, the stop box's prompt, the about
// screen's pause field, the list's bar; the form shows its cursor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command; its standard output without the last newline.
std::string Sh(const std::string& command, int* status = nullptr) {
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return {};
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int rc = ::pclose(p);
  if (status != nullptr) *status = rc;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

class Tmux {
 public:
  Tmux() {
    std::string pattern = (fs::temp_directory_path() / "tq-tmux-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    tmux_ = "tmux -L tq-focus-" + std::to_string(::getpid()) + " -f /dev/null ";
  }
  ~Tmux() {
    Sh(tmux_ + "kill-server 2>/dev/null");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  bool Start(const std::string& source) {
    std::ofstream(dir_ + "/source.txt") << source;
    int rc = 0;
    Sh(Quote(TQ_RT_DATA_TOOL) + " load --force " + Quote(dir_ + "/source.txt") + " " + Quote(dir_) +
           " >/dev/null 2>&1",
       &rc);
    if (rc != 0) return false;
    const std::string program = "cd " + Quote(dir_) + " && " + Quote(TQ_RT_PROGRAM);
    Sh("LANG=C.UTF-8 " + tmux_ +
           "start-server \\; set -s exit-empty off \\; set -s escape-time 0 \\; "
           "set -g status off \\; new-session -d -s app -x 80 -y 25 " +
           Quote(program) + " 2>&1",
       &rc);
    return rc == 0;
  }
  void Keys(const std::string& keys) { Sh(tmux_ + "send-keys -t app " + keys); }
  std::string Screen() { return Sh(tmux_ + "capture-pane -p -N -t app"); }
  // "x,y shown" of the pane's cursor.
  std::string Cursor() {
    return Sh(tmux_ + "display -p -t app '#{cursor_x},#{cursor_y} #{cursor_flag}'");
  }
  // Waits until the pane shows `text` and its cursor is as given.
  ::testing::AssertionResult Expect(const std::string& text, const std::string& cursor,
                                    const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string screen, at;
    do {
      screen = Screen();
      at = Cursor();
      if (screen.find(text) != std::string::npos && at == cursor)
        return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    } while (std::chrono::steady_clock::now() < deadline);
    return ::testing::AssertionFailure()
           << what << ": the cursor is " << at << ", not " << cursor << "\n"
           << screen;
  }

 private:
  std::string dir_;
  std::string tmux_;
};

TEST(InTmux, HiddenCursorRestsOnTheFocus) {
  int rc = 0;
  Sh("command -v tmux >/dev/null", &rc);
  if (rc != 0) GTEST_SKIP() << "tmux test skipped: tmux is not installed";
  Tmux t;
  ASSERT_TRUE(t.Start("@KEY A\nThe first record.\n@KEY B\nThe second record.\n"));
  // "Enter Bible TaleQuarry" from row 12, column 30; "Print ..." row 14.
  ASSERT_TRUE(t.Expect("Enter Bible TaleQuarry", "29,11 0", "on the first menu item"));
  t.Keys("Down");
  ASSERT_TRUE(t.Expect("Print Bible TaleQuarry", "29,13 0", "on the second menu item"));
  t.Keys("Up");
  ASSERT_TRUE(t.Expect("Enter Bible TaleQuarry", "29,11 0", "on the first menu item again"));
  t.Keys("C-c");  // the stop box: on its prompt, row 15 from column 19
  ASSERT_TRUE(t.Expect("Press Esc to quit program", "18,14 0", "on the stop box's prompt"));
  t.Keys("Enter");
  ASSERT_TRUE(t.Expect("Enter Bible TaleQuarry", "29,11 0", "on the item after the stop box"));
  t.Keys("F1");  // the about screen's pause field: row 23, column 61
  ASSERT_TRUE(t.Expect("Press Enter to Return", "60,22 0", "on the about screen's pause field"));
  t.Keys("Enter Enter");  // the list's bar: row 15 from column 42
  ASSERT_TRUE(t.Expect("Press Enter to Read", "41,14 0", "on the list's bar"));
  t.Keys("Down");
  ASSERT_TRUE(t.Expect("Press Enter to Read", "41,15 0", "on the bar's second line"));
  t.Keys("Up Enter");  // the form: its own cursor, shown, on the text's first letter
  const std::string form = "The first record.";
  ASSERT_TRUE(t.Expect(form, "2,4 1", "the form's cursor"));
}

}  // namespace
