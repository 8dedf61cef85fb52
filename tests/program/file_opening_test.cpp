// Opening the myth file at start: the status line on row 25, the rebuild of
// a missing key file, and the stop box that is the only way on when a file
// is missing or can only be read.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "install_paths.h"
#include "tests/change_first_record.h"
#include "tests/program/harness.h"
#include "tests/program/screens.h"

namespace tq::e2e {
namespace {

constexpr Rect kRow25{25, 1, 25, 80};

// Row 25 with `text` centred in 80 columns (an odd blank in front).
std::string StatusRow(std::string_view text) {
  const int before = (80 - static_cast<int>(text.size()) + 1) / 2;
  return Repeat(" ", before) + std::string(text) +
         Repeat(" ", 80 - before - static_cast<int>(text.size())) + "|\n";
}

TEST(FileOpening, StatusLineInColumns30To52ThenTheMenu) {
  Session s;
  ASSERT_TRUE(StartAtMenu(s));
  const std::string status = StatusRow("OPENING FILE: BIBLE.DAT");
  ASSERT_EQ(status.find("OPENING"), 29u);  // column 30
  EXPECT_TRUE(s.ExpectShownInOrder({{kRow25, 0x07, status},
                                    {kRow25, 0x07, BlankPicture(kRow25)},
                                    {kMenuRect, 0x3F, MenuPicture(1, kMenuDate)}}));
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_TRUE(s.CheckData());
}

TEST(FileOpening, MissingKeyFileIsRebuiltAndTheProgramStarts) {
  Session original;
  ASSERT_TRUE(original.LoadData(kTwoRecords));
  const std::string records = original.DumpData();

  Session s;
  ASSERT_TRUE(s.LoadData(kTwoRecords));
  s.Remove("BIBLE.K01");
  ASSERT_TRUE(s.Start(AtMenuDate()));
  ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
  const std::string rebuilding = StatusRow("REBUILDING KEY FILES FOR BIBLE.DAT");
  ASSERT_EQ(rebuilding.find("REBUILDING"), 23u);  // column 24
  // Black on light grey over the whole row while the key file is built,
  // then a blank row in light grey on black.
  EXPECT_TRUE(s.ExpectShownInOrder({{kRow25, 0x07, StatusRow("OPENING FILE: BIBLE.DAT")},
                                    {kRow25, 0x70, rebuilding},
                                    {kRow25, 0x07, BlankPicture(kRow25)},
                                    {kMenuRect, 0x3F, MenuPicture(1, kMenuDate)}}));
  EXPECT_TRUE(s.Exists("BIBLE.K01"));
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_TRUE(s.Exists("BIBLE.K01"));
  EXPECT_TRUE(s.CheckData());
  EXPECT_EQ(s.DumpData(), records);
}

// A break typed before the program reads any key is seen at the first
// decision point, the one after the open: the box stands over the status
// line, before the menu, and the start goes on (with the rebuild of a
// missing key file) after Enter.
TEST(FileOpening, BreakTypedDuringTheOpenIsSeenBeforeTheMenu) {
  for (const bool key_file : {true, false}) {
    SCOPED_TRACE(key_file ? "key file there" : "key file to rebuild");
    Session s;
    ASSERT_TRUE(s.LoadData(kTwoRecords));
    if (!key_file) s.Remove("BIBLE.K01");
    ASSERT_TRUE(s.Start(AtMenuDate()));
    // Ctrl-C as the kitty keyboard protocol reports it: no signal, even
    // while the terminal is not yet in raw mode, so the bytes wait.
    s.SendBytes("\x1b[99;5u");
    ASSERT_TRUE(ExpectStopBox(s, "Ctrl-Break"));
    EXPECT_TRUE(s.CheckScreen(kRow25, 0x07, StatusRow("OPENING FILE: BIBLE.DAT")));
    EXPECT_NE(s.Text(2, 21, 1), "╔") << "the menu is not up yet";
    s.Press(Key::kEnter);
    ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
    EXPECT_TRUE(s.Exists("BIBLE.K01"));
    s.Press(Key::kEsc);
    ASSERT_TRUE(s.WaitExit());
    EXPECT_EQ(s.exit_status(), 0);
  }
}

struct Refusal {
  const char* name;
  std::function<void(Session&)> damage;
  const char* message;  // as the stop box shows it
  const char* quit;     // the key that ends the run from the box
  const char* hint;     // the start of what standard error says afterwards
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class StopLoop : public ::testing::TestWithParam<Refusal> {};

// The key file's second slot overwritten: the open refuses it with 38
// (INVALID KEY FILE), and check faults the key file alone.
void DamageKeyFile(Session& s) {
  std::string key = s.ReadFile("BIBLE.K01");
  ASSERT_GT(key.size(), 200u);
  for (size_t i = 20; i < 120; ++i) key[i] = static_cast<char>(key[i] ^ 0x5A);
  s.WriteFile("BIBLE.K01", key);
}

TEST_P(StopLoop, OnlyEndingTheProgramLeadsOn) {
  Session s;
  ASSERT_TRUE(s.LoadData(kTwoRecords));
  GetParam().damage(s);
  if (const std::string why = s.CannotRunAsOther(); !why.empty()) GTEST_SKIP() << why;
  const auto files = s.Files();
  const std::string data = s.ReadFile("BIBLE.DAT");
  StartOptions o = AtMenuDate();
  o.stderr_pipe = true;  // what to do, said once the terminal is given back
  ASSERT_TRUE(s.Start(o));
  ASSERT_TRUE(ExpectStopBox(s, GetParam().message));
  EXPECT_EQ(s.Text(25, 30, 23), "OPENING FILE: BIBLE.DAT");  // below the box
  ASSERT_TRUE(s.Settle());
  const std::string box = s.Picture(kFullScreen, 0x07);

  // Enter (and Ctrl-Enter) only show the same box again; other keys beep.
  for (int i = 0; i < 3; ++i) {
    s.Press(Key::kEnter);
    ASSERT_TRUE(s.Settle());
    ASSERT_EQ(s.Picture(kFullScreen, 0x07), box) << "after Enter " << i + 1;
  }
  s.Press(Key::kEnter, kCtrl);
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.Picture(kFullScreen, 0x07), box);
  const int bells = s.bells();
  s.Type("m");
  ASSERT_TRUE(s.ExpectThat([&] { return s.bells() == bells + 1; }, "a beep"));
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.Picture(kFullScreen, 0x07), box);
  EXPECT_FALSE(s.exited());

  s.SendBytes(GetParam().quit);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_TRUE(ExpectTerminalRestored(s));
  EXPECT_EQ(s.Files(), files);  // nothing created, nothing removed
  EXPECT_EQ(s.ReadFile("BIBLE.DAT"), data);
  EXPECT_TRUE(s.captured_stderr().starts_with(GetParam().hint)) << s.captured_stderr();
}

INSTANTIATE_TEST_SUITE_P(
    MissingOrReadOnly, StopLoop,
    ::testing::Values(
        Refusal{"DataFileMissing", [](Session& s) { s.Remove("BIBLE.DAT"); },
                "'Cannot Create BIBLE.DAT", "\x1b", "talequarry: no myth file here; "},
        Refusal{
            "MemoFileMissing", [](Session& s) { s.Remove("BIBLE.MEM"); },
            "'Cannot Open Memo File for BIBLE.DAT", "\x1b[27;5u",
            "talequarry: the memo file BIBLE.MEM, which holds the records' texts, is\n  missing"},
        Refusal{"DataFileReadOnly", [](Session& s) { s.MakeReadOnly("BIBLE.DAT"); },
                "'Cannot Open BIBLE.DAT", "\x11",
                "talequarry: BIBLE.DAT can only be read here (error 67), and the program\n"
                "  writes its files. Make them writable:\n"
                "    chmod u+w BIBLE.DAT BIBLE.MEM BIBLE.K01\n"},
        Refusal{"KeyFileDamaged", [](Session& s) { DamageKeyFile(s); }, "'Cannot Open BIBLE.DAT",
                "\x1b", "talequarry: the key file BIBLE.K01 is damaged"},
        Refusal{"DataFileMissingEndedByBreak", [](Session& s) { s.Remove("BIBLE.DAT"); },
                "'Cannot Create BIBLE.DAT", "\x03", "talequarry: no myth file here; "}),
    [](const auto& p) { return std::string(p.param.name); });

// Starts the program on the set in s, which must stop at the open with
// "Cannot Open", and ends it from the box: standard error then says why.
::testing::AssertionResult StopsAtTheOpen(Session& s) {
  StartOptions o = AtMenuDate();
  o.stderr_pipe = true;
  if (auto started = s.Start(o); !started) return started;
  if (auto box = ExpectStopBox(s, "'Cannot Open BIBLE.DAT"); !box) return box;
  s.Press(Key::kEsc);
  return s.WaitExit();
}

// The hint after a damaged key file, followed as a user would: its check
// command (run by the shell, as typed) faults the key file alone; with the
// key file removed, the next start rebuilds it and the records are all there.
TEST(FileOpening, DamagedKeyFileIsMendedAsTheHintSays) {
  Session s;
  ASSERT_TRUE(s.LoadData(kTwoRecords));
  const std::string records = s.DumpData();
  DamageKeyFile(s);
  ASSERT_TRUE(StopsAtTheOpen(s));
  const std::string hint = s.captured_stderr();
  EXPECT_NE(hint.find("(error 38, INVALID KEY FILE)"), std::string::npos) << hint;
  EXPECT_NE(hint.find("When check faults only BIBLE.K01, remove it (rm BIBLE.K01): the program\n"
                      "  rebuilds it from BIBLE.DAT"),
            std::string::npos)
      << hint;
  const std::string lead = "First see what is wrong:\n    ";
  const size_t at = hint.find(lead);
  ASSERT_NE(at, std::string::npos) << hint;
  const size_t from = at + lead.size();
  const std::string check = hint.substr(from, hint.find('\n', from) - from);
  ASSERT_TRUE(check.ends_with(" check .")) << check;

  const std::string out = s.Path("check.out").string();
  const std::string run = "cd '" + s.dir().string() + "' && " + check + " >'" + out + "' 2>&1";
  EXPECT_NE(std::system(run.c_str()), 0) << "check finds the fault";
  const std::string said = s.ReadFile("check.out");
  s.Remove("check.out");
  ASSERT_FALSE(said.empty());
  size_t faults = 0;
  for (size_t line = 0; line < said.size(); line = said.find('\n', line) + 1) {
    const std::string text = said.substr(line, said.find('\n', line) - line);
    if (text.starts_with("talequarry-data:")) continue;  // the count of faults
    ++faults;
    EXPECT_NE(text.find("BIBLE.K01"), std::string::npos) << said;
  }
  EXPECT_GT(faults, 0u) << said;

  s.Remove("BIBLE.K01");
  Session again;
  ASSERT_TRUE(again.LoadData(kTwoRecords));
  again.Remove("BIBLE.K01");
  for (const char* name : {"BIBLE.DAT", "BIBLE.MEM"}) again.WriteFile(name, s.ReadFile(name));
  ASSERT_TRUE(again.Start(AtMenuDate()));
  ASSERT_TRUE(ExpectMenu(again, 1, kMenuDate));
  again.Press(Key::kEsc);
  ASSERT_TRUE(again.WaitExit());
  EXPECT_TRUE(again.CheckData());
  EXPECT_EQ(again.DumpData(), records);
}

// In a folder without data the program can only stop; once the terminal is
// given back, one line on standard error says how to load the sample. A
// set that is there but cannot be opened is told apart: held by another
// copy, or a file missing, with what to do about it.
TEST(FileOpening, NoDataSetEndsWithTheLoadCommand) {
  struct Case {
    const char* name;
    bool load;    // a set is loaded
    bool in_use;  // and held by another run, else its memo file removed
    const char* message;
    std::string hint;
  };
  const Case cases[] = {
      // Which sample the hint names: see LoadCommandNamesASampleThatIsThere.
      {"empty folder", false, false, "'Cannot Create BIBLE.DAT", "talequarry: no myth file here; "},
      {"memo file missing", true, false, "'Cannot Open Memo File for BIBLE.DAT",
       "talequarry: the memo file BIBLE.MEM, which holds the records' texts, is\n"
       "  missing (error 73). Put it back beside BIBLE.DAT (from where it was\n"
       "  moved, or a backup), then see that the set is whole:\n    "},
      {"in use", true, true, "'Cannot Open BIBLE.DAT",
       "talequarry: BIBLE.DAT is in use by another copy of the program\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    int held = -1;  // the other run's hold on the data file
    if (c.load) {
      ASSERT_TRUE(s.LoadData(kTwoRecords));
      if (!c.in_use) s.Remove("BIBLE.MEM");
    }
    if (c.in_use) {
      held = ::open(s.Path("BIBLE.DAT").c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    }
    StartOptions o = AtMenuDate();
    o.stderr_pipe = true;
    ASSERT_TRUE(s.Start(o));
    ASSERT_TRUE(ExpectStopBox(s, c.message));
    ASSERT_TRUE(s.Settle());
    EXPECT_EQ(s.captured_stderr(), "");  // nothing while the screen is the program's
    s.Press(Key::kEsc);
    ASSERT_TRUE(s.WaitExit());
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_TRUE(ExpectTerminalRestored(s));
    if (c.hint.ends_with("\n") || c.hint.empty()) {
      EXPECT_EQ(s.captured_stderr(), c.hint);
    } else {  // the start of a load command's line
      EXPECT_TRUE(s.captured_stderr().starts_with(c.hint)) << s.captured_stderr();
      EXPECT_TRUE(s.captured_stderr().ends_with(" .\n")) << s.captured_stderr();
    }
    if (held >= 0) ::close(held);
  }
}

// The load command names a sample that is there: the one in the source
// tree when the program runs from a build directory inside it (with the
// data tool beside it by its full path), the one installed beside the
// program under another prefix; a program copied on its own says that the
// sample is not installed and where it is in the source. The same in the
// stderr line and at the end of --help.
TEST(FileOpening, LoadCommandNamesASampleThatIsThere) {
  namespace fs = std::filesystem;
  if (fs::exists(kSampleInstallPath)) GTEST_SKIP() << "the sample is installed";
  const fs::path built = Session::ProgramPath();
  const std::string source_sample =
      fs::canonical(built.parent_path() / "../data/sample.txt").string();
  struct Case {
    const char* name;
    std::string program;  // where the program is copied, "" for as built
    std::string sample;   // where the sample is copied beside it, "" for none
    std::string command;  // {} stands for the folder of the test
  };
  const Case cases[] = {
      {"build directory", "", "",
       fs::canonical(Session::DataToolPath()).string() + " load " + source_sample + " ."},
      {"another prefix", "prefix/bin/talequarry", std::string("prefix/bin/") + kSampleFromBin,
       "talequarry-data load {}/prefix/share/talequarry/sample.txt ."},
      {"copied alone", "alone/talequarry", "", "talequarry-data load SOURCE/data/sample.txt ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    std::string program = built.string();
    if (!c.program.empty()) {
      program = s.Path(c.program).string();
      fs::create_directories(fs::path(program).parent_path());
      fs::copy_file(built, program);
    }
    if (!c.sample.empty()) {
      fs::create_directories(s.Path(c.sample).lexically_normal().parent_path());
      fs::copy_file(built.parent_path() / "../data/sample.txt",
                    s.Path(c.sample).lexically_normal());
    }
    std::string command = c.command;
    if (const size_t at = command.find("{}"); at != std::string::npos)
      command.replace(at, 2, fs::canonical(s.dir()).string());
    const bool found = !command.ends_with("SOURCE/data/sample.txt .");

    StartOptions o = AtMenuDate();
    o.command = {program};
    o.stderr_pipe = true;
    ASSERT_TRUE(s.Start(o));
    ASSERT_TRUE(ExpectStopBox(s, "'Cannot Create BIBLE.DAT"));
    s.Press(Key::kEsc);
    ASSERT_TRUE(s.WaitExit());
    const std::string said =
        found ? "talequarry: no myth file here; to load the sample: " + command + "\n"
              : std::string("talequarry: no myth file here; the sample is not installed (no ") +
                    kSampleInstallPath +
                    "); it is data/sample.txt in the program's source: " + command + "\n";
    EXPECT_EQ(s.captured_stderr(), said);

    Session help;
    StartOptions h = AtMenuDate();
    h.command = {program, "--help"};
    h.stdout_pipe = true;
    ASSERT_TRUE(help.Start(h));
    ASSERT_TRUE(help.WaitExit());
    EXPECT_EQ(help.exit_status(), 0);
    EXPECT_TRUE(help.captured_stdout().ends_with(":\n  " + command + "\n"))
        << help.captured_stdout();
    // A command that names a sample works as it stands.
    if (found && command.starts_with("/")) {
      const std::string run = "cd '" + s.dir().string() + "' && " + command + " >/dev/null 2>&1";
      EXPECT_EQ(std::system(run.c_str()), 0) << run;
      EXPECT_TRUE(s.Exists("BIBLE.DAT"));
    }
  }
}

// Backups after a load and after each of two changes, put together: the
// program refuses a memo file two changes ahead of its data file, and a key
// file two behind, and says which file it is and how far apart they are.
TEST(FileOpening, FilesOfDifferentBackupsAreRefusedByName) {
  const char* const names[] = {"BIBLE.DAT", "BIBLE.MEM", "BIBLE.K01"};
  Session made;
  ASSERT_TRUE(made.LoadData(kTwoRecords));
  std::vector<std::vector<std::string>> backups;  // each file's bytes after each change
  const auto back_up = [&] {
    auto& files = backups.emplace_back();
    for (const char* name : names) files.push_back(made.ReadFile(name));
  };
  back_up();
  for (int change = 1; change <= 2; ++change) {
    ASSERT_TRUE(
        tq::testing::ChangeFirstRecord(made.dir().string(), static_cast<char>('0' + change)));
    back_up();
  }
  struct Mix {
    int from[3];  // the backup of BIBLE.DAT, BIBLE.MEM and BIBLE.K01
    std::string said;
  } const mixes[] = {
      {{0, 2, 0},
       "talequarry: BIBLE.MEM is 2 changes ahead of BIBLE.DAT: files from different backups, "
       "refused as a mixed set; restore the three files from one backup\n"},
      {{2, 1, 2},
       "talequarry: BIBLE.MEM is 1 change behind BIBLE.DAT: files from different backups, "
       "refused as a mixed set; restore the three files from one backup\n"},
      {{2, 2, 0},
       "talequarry: BIBLE.K01: 2 changes behind the data file (an older copy put in its "
       "place?)\ntalequarry: the key file BIBLE.K01 is damaged"},
  };
  for (const Mix& mix : mixes) {
    SCOPED_TRACE(mix.said);
    Session s;
    for (int i = 0; i < 3; ++i) s.WriteFile(names[i], backups[mix.from[i]][i]);
    ASSERT_TRUE(StopsAtTheOpen(s));
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_TRUE(s.captured_stderr().starts_with(mix.said)) << s.captured_stderr();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.ReadFile(names[i]), backups[mix.from[i]][i]);
  }
}

// Whatever is wrong with one of the three files, the program names that
// file and the cause on standard error once the terminal is given back,
// in the words of the data tool's check; the stop box itself stays as it is.
TEST(FileOpening, AStopNamesTheFileThatFailedAndWhy) {
  namespace fs = std::filesystem;
  enum class Kind { kFifo, kDirectory, kDevice, kLinkLoop, kUnreadable, kMissing };
  struct Row {
    Kind kind;
    const char* what;
    const char* cause;
  };
  const Row rows[] = {
      {Kind::kFifo, "FIFO", "cannot be opened: not a regular file"},
      {Kind::kDirectory, "directory", "cannot be opened: Is a directory"},
      {Kind::kDevice, "/dev/zero", "cannot be opened: not a regular file"},
      {Kind::kLinkLoop, "link loop", "cannot be opened: Too many levels of symbolic links"},
      {Kind::kUnreadable, "unreadable", "cannot be opened: Permission denied"},
      // A missing file has remedies of its own (and the key file is built).
      {Kind::kMissing, "missing", ""},
  };
  const char* const names[] = {"BIBLE.DAT", "BIBLE.MEM", "BIBLE.K01"};
  for (const Row& row : rows) {
    for (const std::string name : names) {
      SCOPED_TRACE(name + " " + row.what);
      Session s;
      ASSERT_TRUE(s.LoadData(kTwoRecords));
      const fs::path at = s.Path(name);
      if (row.kind != Kind::kUnreadable) fs::remove(at);
      switch (row.kind) {
        case Kind::kFifo: ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); break;
        case Kind::kDirectory: fs::create_directory(at); break;
        case Kind::kDevice: fs::create_symlink("/dev/zero", at); break;
        case Kind::kLinkLoop: fs::create_symlink(name, at); break;
        case Kind::kUnreadable:
          s.MakeReadOnly(name);  // as another user when root, who reads anything
          fs::permissions(at, fs::perms::none);
          if (const std::string why = s.CannotRunAsOther(); !why.empty()) GTEST_SKIP() << why;
          break;
        case Kind::kMissing: break;
      }
      StartOptions o = AtMenuDate();
      o.stderr_pipe = true;
      ASSERT_TRUE(s.Start(o));
      std::string said;
      if (row.kind == Kind::kMissing) {
        said = name == "BIBLE.DAT"   ? "talequarry: no myth file here"
               : name == "BIBLE.MEM" ? "talequarry: the memo file BIBLE.MEM"
                                     : "";
        if (said.empty()) {
          ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
        } else {
          ASSERT_TRUE(ExpectStopBox(s, name == "BIBLE.DAT"
                                           ? "'Cannot Create BIBLE.DAT"
                                           : "'Cannot Open Memo File for BIBLE.DAT"));
        }
      } else {
        said = "talequarry: " + name + ": " + row.cause + "\n";
        ASSERT_TRUE(ExpectStopBox(s, "'Cannot Open BIBLE.DAT"));
      }
      s.Press(Key::kEsc);
      ASSERT_TRUE(s.WaitExit());
      EXPECT_EQ(s.exit_status(), 0);
      if (said.empty()) {
        EXPECT_EQ(s.captured_stderr(), "");
      } else {
        EXPECT_TRUE(s.captured_stderr().starts_with(said)) << s.captured_stderr();
      }
    }
  }
}

}  // namespace
}  // namespace tq::e2e
