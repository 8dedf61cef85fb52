// The PDF listing on copies of the real program: alone in a folder, where
// the drawing module is nowhere to be found, the listing to a .pdf file or
// the spooler ends in the device-error box (never a listing "printed" into
// nothing); installed under another prefix than the configured one, the
// module is found from the program's own folder. The program and the
// module meet only at a C entry point.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program/harness.h"
#include "tests/program/screens.h"

namespace tq::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRecords = "@KEY A\nfirst line\n@KEY B\nsecond\n";

// Copies the program to s.Path(to); with the module at `module` from
// there, when given.
std::string CopyProgram(Session& s, const std::string& to, const std::string& module = {}) {
  const fs::path program = s.Path(to);
  fs::create_directories(program.parent_path());
  fs::copy_file(Session::ProgramPath(), program);
  if (!module.empty()) {
    fs::create_directories((program.parent_path() / module).parent_path());
    fs::copy_file(TQ_PDF_MODULE, program.parent_path() / module);
  }
  return program.string();
}

bool Boxed(const Session& s) {
  return s.RowText(11).find("Device error on PRINTER: cannot load a needed library") !=
             std::string::npos &&
         s.RowText(12).find("missing: ") != std::string::npos &&
         s.RowText(12).find("talequarry-pdf.so") != std::string::npos &&
         s.RowText(14).find("R Retry   I Ignore   F Fail   E End program") != std::string::npos;
}

// Prints from the menu, answers the box with `answer`, and waits for the
// menu with Print highlighted again.
void PrintIntoTheBox(Session& s, char answer) {
  if (HighlightedItem(s) != 2) {
    ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
    s.Press(Key::kDown);
  }
  ASSERT_TRUE(ExpectMenu(s, 2, kMenuDate));
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.ExpectThat([&] { return Boxed(s); }, "the device-error box naming the module"))
      << s.Picture(kFullScreen, 0x07);
  s.PressChar(static_cast<char32_t>(answer));
  ASSERT_TRUE(ExpectMenu(s, 2, kMenuDate));
  ASSERT_TRUE(s.Settle());
}

// Esc from the menu ends the program as it should.
void Quit(Session& s) {
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 0);
}

class PdfModule : public ::testing::Test {
 protected:
  void SetUp() override {
    if (fs::exists(TQ_PDF_MODULE_DIR "/talequarry-pdf.so"))
      GTEST_SKIP() << "the module is installed where the build looks for it";
  }
};

TEST_F(PdfModule, MissingForAPdfFileIsADeviceErrorAndNoFile) {
  Session s;
  ASSERT_TRUE(s.LoadData(kRecords));
  const std::string program = CopyProgram(s, "alone/talequarry");
  StartOptions o = AtMenuDate();
  o.command = {program, "--printer", s.Path("out.pdf").string()};
  ASSERT_TRUE(s.Start(o));
  ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
  PrintIntoTheBox(s, 'I');  // ignore acts as fail
  EXPECT_FALSE(s.Exists("out.pdf"));
  PrintIntoTheBox(s, 'f');
  EXPECT_FALSE(s.Exists("out.pdf"));
  for (const std::string& name : s.Files()) EXPECT_FALSE(name.starts_with(".out.pdf")) << name;
  Quit(s);
}

TEST_F(PdfModule, MissingForTheSpoolerIsADeviceErrorAndNoJob) {
  Session s;
  ASSERT_TRUE(s.LoadData(kRecords));
  const std::string program = CopyProgram(s, "alone/talequarry");
  // A spooler of our own that keeps what it is given.
  fs::create_directory(s.Path("spool"));
  s.WriteFile("spool/lp", "#!/bin/sh\ncat > \"$0.job\"\n");
  ASSERT_EQ(::chmod(s.Path("spool/lp").c_str(), 0755), 0);
  StartOptions o = AtMenuDate();
  o.command = {"env", "-u", "TALEQUARRY_PRINTER", "PATH=" + s.Path("spool").string(), program};
  ASSERT_TRUE(s.Start(o));
  ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
  PrintIntoTheBox(s, 'i');
  EXPECT_FALSE(s.Exists("spool/lp.job")) << "the spooler was run";
  Quit(s);
}

TEST_F(PdfModule, FoundFromTheProgramsFolderUnderAnotherPrefix) {
  Session s;
  ASSERT_TRUE(s.LoadData(kRecords));
  const std::string program =
      CopyProgram(s, "prefix/bin/talequarry", TQ_PDF_MODULE_FROM_BIN "/talequarry-pdf.so");
  StartOptions o = AtMenuDate();
  o.command = {program, "--printer", s.Path("out.pdf").string()};
  ASSERT_TRUE(s.Start(o));
  ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
  s.Press(Key::kDown);
  ASSERT_TRUE(ExpectMenu(s, 2, kMenuDate));
  s.Press(Key::kEnter);
  EXPECT_TRUE(s.ExpectThat([&] { return s.ReadFile("out.pdf").rfind("%PDF-", 0) == 0; },
                           "a PDF document in out.pdf"));
  ASSERT_TRUE(s.Settle());
  EXPECT_FALSE(Boxed(s));
  Quit(s);
}

// The names a shared object or program defines for others to bind to, from
// its dynamic symbol table (nm -D), one "TYPE NAME" each.
std::vector<std::string> Exported(const std::string& file) {
  std::vector<std::string> names;
  const std::string command = "nm -D --defined-only '" + file + "' 2>&1";
  FILE* nm = ::popen(command.c_str(), "r");
  if (nm == nullptr) return {"popen failed"};
  char line[4096];
  while (std::fgets(line, sizeof line, nm) != nullptr) {
    std::istringstream words(line);
    std::string address, type, name;
    words >> address >> type >> name;
    names.push_back(type + " " + name);
  }
  EXPECT_EQ(::pclose(nm), 0) << command;
  return names;
}

// The program carries its own C++ runtime and the module uses the system's:
// they must share no C++ name, or the module's calls would reach the
// program's copy (or the other way round) with objects the other copy made.
// The module offers its C entry point alone, and the program no C++ name.
// (Where the program runs on the shared runtime, as in the sanitizer build,
// the names it exports are the runtime's own and the module's half stands.)
TEST(PdfModuleBoundary, OnlyAPlainCEntryPointIsShared) {
  EXPECT_EQ(Exported(TQ_PDF_MODULE), std::vector<std::string>{"T tq_draw_pdf_document"});
#ifdef TQ_PROGRAM_OWN_CXX_RUNTIME
  for (const std::string& name : Exported(Session::ProgramPath()))
    EXPECT_FALSE(name.find(" _Z") != std::string::npos) << name;
#endif
}

}  // namespace
}  // namespace tq::e2e
