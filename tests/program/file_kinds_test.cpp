// The program in a folder where the names it opens are not plain files: a
// FIFO, a directory, /dev/zero (through a link) or a link to a file outside
// the folder. Every case answers at once, with the box that fits the file,
// and the file outside is never touched.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "tests/program/harness.h"
#include "tests/program/screens.h"

namespace tq::e2e {
namespace {

namespace fs = std::filesystem;

enum class Kind { kFifo, kDirectory, kDevice, kLinkOutside };
constexpr Kind kKinds[] = {Kind::kFifo, Kind::kDirectory, Kind::kDevice, Kind::kLinkOutside};
const char* KindName(Kind k) {
  switch (k) {
    case Kind::kFifo: return "FIFO";
    case Kind::kDirectory: return "directory";
    case Kind::kDevice: return "/dev/zero";
    case Kind::kLinkOutside: return "link outside";
  }
  return "";
}

// What the run must come to.
enum class Outcome {
  kStop,     // the "Cannot Open" stop box; Esc ends with 0
  kHalt,     // the "Program Halt" box; a key ends with 255
  kMenu,     // the program starts; Esc ends with 0
  kPrinter,  // at the menu, the listing meets the device-error box; Fail
};

std::string ScreenText(const Session& s) {
  std::string text;
  for (int row = 1; row <= s.rows(); ++row) text += s.RowText(row) + "\n";
  return text;
}

// The listing's jobs (the printer's wake-up, then the listing) each meet
// the device-error box: answered Fail until it no longer comes.
::testing::AssertionResult FailEveryPrinterBox(Session& s) {
  const auto boxed = [&] {
    return ScreenText(s).find("Device error on PRINTER") != std::string::npos;
  };
  auto shown = s.ExpectThat(boxed, "the device-error box for the printer");
  if (!shown) return shown;
  for (int jobs = 0; jobs < 4 && boxed(); ++jobs) {
    s.Type("F");
    auto settled = s.Settle();
    if (!settled) return settled;
  }
  if (boxed()) return ::testing::AssertionFailure() << "the box does not go away";
  return ::testing::AssertionSuccess();
}

struct Row {
  const char* name;  // the file's name in the folder
  std::function<Outcome(Kind)> outcome;
  std::function<void(Session&)> before{};  // further changes to the set
  std::vector<std::string> args{};
  bool halt_on_open = false;  // the data file damaged, for the log rows
};

TEST(SpecialFiles, EveryNameAndKindAnswersAtOnceAndTouchesNothingOutside) {
  const auto stop = [](Kind) { return Outcome::kStop; };
  const auto printer_file = [](Kind k) {
    return k == Kind::kDevice ? Outcome::kMenu : Outcome::kPrinter;
  };
  const Row rows[] = {
      {"BIBLE.DAT",
       [](Kind k) { return k == Kind::kLinkOutside ? Outcome::kHalt : Outcome::kStop; }},
      {"BIBLE.MEM", stop},
      {"BIBLE.MEM", stop, [](Session& s) { s.MakeReadOnly("BIBLE.DAT"); }},
      {"BIBLE.K01", stop},
      {"BIBLE.K01", stop, [](Session& s) { s.MakeReadOnly("BIBLE.DAT"); }},
      // The rebuild's temporary: put aside, never written through; a
      // directory (which cannot be unlinked) fails the rebuild.
      {"BIBLE.K01.tmp",
       [](Kind k) { return k == Kind::kDirectory ? Outcome::kHalt : Outcome::kMenu; },
       [](Session& s) { s.Remove("BIBLE.K01"); }},
      {"TALEQUARRY.LOG", [](Kind) { return Outcome::kHalt; }, {}, {}, true},
      // The printer file: a link is followed only to a device (/dev/zero
      // takes the listing), never to a plain file.
      {"TALEQUARRY.PRN", printer_file},
      {"out.prn", printer_file, {}, {"--printer", "out.prn"}},
  };
  for (const Row& row : rows) {
    for (const Kind kind : kKinds) {
      SCOPED_TRACE(std::string(row.name) + " as " + KindName(kind) +
                   (row.before ? " (with a change to the set)" : ""));
      Session s;
      ASSERT_TRUE(s.LoadData(kTwoRecords));
      if (row.halt_on_open) s.WriteFile("BIBLE.DAT", "not a data file");
      const fs::path outside = s.Path("../" + s.dir().filename().string() + "-outside.txt");
      const std::string outside_text = "outside the folder\n";
      {
        std::FILE* f = std::fopen(outside.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(outside_text.c_str(), f);
        std::fclose(f);
      }
      const fs::path at = s.Path(row.name);
      fs::remove(at);
      switch (kind) {
        case Kind::kFifo: ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); break;
        case Kind::kDirectory: fs::create_directory(at); break;
        case Kind::kDevice: fs::create_symlink("/dev/zero", at); break;
        case Kind::kLinkOutside: fs::create_symlink(outside, at); break;
      }
      if (row.before) row.before(s);
      const bool plain_data =
          !row.halt_on_open && fs::is_regular_file(fs::symlink_status(s.Path("BIBLE.DAT")));
      const std::string data = plain_data ? s.ReadFile("BIBLE.DAT") : "";

      StartOptions o = AtMenuDate();
      o.args = row.args;
      o.stderr_pipe = true;
      o.env = {{"PATH", "/nonexistent"}, {"TALEQUARRY_PRINTER", ""}};  // no spooler
      ASSERT_TRUE(s.Start(o));
      const Outcome want = row.outcome(kind);
      switch (want) {
        case Outcome::kStop:
          ASSERT_TRUE(ExpectStopBox(s, "'Cannot Open BIBLE.DAT"));
          s.Press(Key::kEsc);
          break;
        case Outcome::kHalt:
          ASSERT_TRUE(
              s.ExpectThat([&] { return ScreenText(s).find("Program Halt") != std::string::npos; },
                           "the Program Halt box"));
          s.Press(Key::kEnter);
          break;
        case Outcome::kMenu:
        case Outcome::kPrinter:
          ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
          if (std::string(row.name).ends_with(".PRN") || !row.args.empty()) {
            s.Press(Key::kDown);
            ASSERT_TRUE(ExpectMenu(s, 2, kMenuDate));
            s.Press(Key::kEnter);
          }
          if (want == Outcome::kPrinter && kind == Kind::kLinkOutside) {
            // The link is refused, and the box says so.
            ASSERT_TRUE(s.ExpectThat(
                [&] {
                  return ScreenText(s).find(
                             "Device error on PRINTER: a symbolic link, not "
                             "followed") != std::string::npos;
                },
                "the box naming the link"))
                << ScreenText(s);
          }
          if (want == Outcome::kPrinter) {
            ASSERT_TRUE(FailEveryPrinterBox(s));
          }
          ASSERT_TRUE(s.Settle());
          s.Press(Key::kEsc);
          break;
      }
      ASSERT_TRUE(s.WaitExit());
      EXPECT_EQ(s.exit_status(), want == Outcome::kHalt ? 255 : 0) << s.captured_stderr();
      EXPECT_TRUE(ExpectTerminalRestored(s));
      EXPECT_EQ(s.ReadFile("../" + outside.filename().string()), outside_text);
      if (plain_data) {
        EXPECT_EQ(s.ReadFile("BIBLE.DAT"), data);  // the listing never went into it
      }
      if (std::string(row.name) == "TALEQUARRY.LOG") {
        // Both kinds of link (to /dev/zero, to the file outside) are one.
        const bool link = kind == Kind::kDevice || kind == Kind::kLinkOutside;
        const std::string said = std::string("TALEQUARRY.LOG not written") +
                                 (link ? ": a symbolic link, not followed\n" : "");
        EXPECT_NE(s.captured_stderr().find(said), std::string::npos) << s.captured_stderr();
      }
      if (std::string(row.name) == "BIBLE.K01.tmp" && want == Outcome::kMenu) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(s.Path("BIBLE.K01"))));
        EXPECT_FALSE(fs::exists(fs::symlink_status(s.Path("BIBLE.K01.tmp"))));
        EXPECT_TRUE(s.CheckData());
      }
      fs::remove(outside);
    }
  }
}

// The listing is never written into the data set's own files, whatever
// the destination is called.
TEST(SpecialFiles, ListingIntoTheDataFilesMeetsTheDeviceBox) {
  for (const char* name : {"BIBLE.DAT", "BIBLE.MEM", "BIBLE.K01", "./BIBLE.DAT"}) {
    SCOPED_TRACE(name);
    Session s;
    ASSERT_TRUE(s.LoadData(kTwoRecords));
    const std::string dat = s.ReadFile("BIBLE.DAT"), mem = s.ReadFile("BIBLE.MEM"),
                      k01 = s.ReadFile("BIBLE.K01");
    StartOptions o = AtMenuDate();
    o.args = {"--printer", name};
    ASSERT_TRUE(s.Start(o));
    ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
    s.Press(Key::kDown);
    ASSERT_TRUE(ExpectMenu(s, 2, kMenuDate));
    s.Press(Key::kEnter);
    ASSERT_TRUE(FailEveryPrinterBox(s));
    s.Press(Key::kEsc);
    ASSERT_TRUE(s.WaitExit());
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_EQ(s.ReadFile("BIBLE.DAT"), dat);
    EXPECT_EQ(s.ReadFile("BIBLE.MEM"), mem);
    EXPECT_EQ(s.ReadFile("BIBLE.K01"), k01);
    EXPECT_TRUE(s.CheckData());
  }
}

// Under a file size limit (ulimit -f) a save that grows the memo file is
// refused with EFBIG, not killed by SIGXFSZ: the device-error box, as for
// a full disk; Retry meets the limit again, Fail ends in the fatal report,
// and the files hold the state before the save.
TEST(SpecialFiles, FileSizeLimitMeetsTheDeviceBoxLikeAFullDisk) {
  Session s;
  ASSERT_TRUE(s.LoadData(kTwoRecords));
  const std::string records = s.DumpData();
  StartOptions o = AtMenuDate();
  // 40 blocks (of 512 or 1024 bytes): the memo file's next slot lies beyond.
  o.command = {"/bin/sh", "-c", "ulimit -f 40 && exec \"$0\"", Session::ProgramPath()};
  o.stderr_pipe = true;
  ASSERT_TRUE(s.Start(o));
  ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
  s.Press(Key::kEnter);  // the list
  ASSERT_TRUE(s.Settle());
  s.Press(Key::kEnter);  // the first record's form
  ASSERT_TRUE(s.Settle());
  s.Type("X");
  s.Press(Key::kEnter, kCtrl);
  const auto boxed = [&] {
    return ScreenText(s).find("Device error on BIBLE.MEM: File too large") != std::string::npos;
  };
  ASSERT_TRUE(s.ExpectThat(boxed, "the device-error box for the memo file"));
  ASSERT_TRUE(s.Settle());
  s.Type("R");
  ASSERT_TRUE(s.Settle());
  EXPECT_TRUE(boxed());  // the limit still holds
  EXPECT_FALSE(s.exited());
  s.Type("F");
  ASSERT_TRUE(s.ExpectThat([&] { return ScreenText(s).find("Program Halt") != std::string::npos; },
                           "Program Halt"));
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_FALSE(s.killed_by_signal());
  EXPECT_EQ(s.exit_status(), 255);
  EXPECT_TRUE(ExpectTerminalRestored(s));
  EXPECT_TRUE(s.CheckData());
  EXPECT_EQ(s.DumpData(), records);
}

// Nor into a file of any other data set, whatever its name and folder and
// under whatever owner identifier it was written: the file is known by its
// content, meets the device-error box and stays byte for byte as it was.
// A plain file beside them takes the listing.
TEST(SpecialFiles, ListingIntoAFileOfAnyDataSetMeetsTheDeviceBox) {
  Session elsewhere;  // its folder holds the other sets
  const fs::path own = elsewhere.Path("own"), foreign = elsewhere.Path("foreign");
  {
    Session same_owner;
    ASSERT_TRUE(same_owner.LoadData(kTwoRecords));
    fs::copy(same_owner.dir(), own);
  }
  elsewhere.WriteFile("source.txt", kTwoRecords);
  fs::create_directory(foreign);
  const std::string load = Session::DataToolPath() + " load --owner ZQXW " +
                           elsewhere.Path("source.txt").string() + " " + foreign.string() +
                           " >/dev/null";
  ASSERT_EQ(std::system(load.c_str()), 0);
  fs::copy_file(foreign / "BIBLE.MEM", elsewhere.Path("myths.bak"));
  fs::copy_file(own / "BIBLE.K01", elsewhere.Path("BIBLE.K01.tmp"));
  elsewhere.WriteFile("notes.txt", "notes\n");
  const fs::path targets[] = {own / "BIBLE.DAT",
                              own / "BIBLE.MEM",
                              foreign / "BIBLE.DAT",
                              foreign / "BIBLE.MEM",
                              foreign / "BIBLE.K01",
                              elsewhere.Path("myths.bak"),
                              elsewhere.Path("BIBLE.K01.tmp"),
                              elsewhere.Path("notes.txt")};
  for (const fs::path& target : targets) {
    SCOPED_TRACE(target.string());
    const bool plain = target.filename() == "notes.txt";
    const auto read = [&] {
      std::ifstream in(target, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = read();
    Session s;
    ASSERT_TRUE(s.LoadData(kTwoRecords));
    StartOptions o = AtMenuDate();
    o.args = {"--printer", target.string()};
    ASSERT_TRUE(s.Start(o));
    ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
    s.Press(Key::kDown);
    ASSERT_TRUE(ExpectMenu(s, 2, kMenuDate));
    s.Press(Key::kEnter);
    if (!plain) {
      ASSERT_TRUE(s.ExpectThat(
          [&] {
            return ScreenText(s).find("Device error on PRINTER: a file of a data set") !=
                   std::string::npos;
          },
          "the box naming a file of a data set"));
      ASSERT_TRUE(FailEveryPrinterBox(s));
    }
    ASSERT_TRUE(s.Settle());
    s.Press(Key::kEsc);
    ASSERT_TRUE(s.WaitExit());
    EXPECT_EQ(s.exit_status(), 0);
    if (plain) {
      EXPECT_GT(read().size(), before.size());
      EXPECT_TRUE(read().starts_with(before));
    } else {
      EXPECT_EQ(read(), before);
    }
  }
}

}  // namespace
}  // namespace tq::e2e
