// The PDF printer: paper sizes, the pitch, jobs that print nothing, and the
// file that is replaced whole or not at all.
#include "printer/drivers/printer_pdf.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/device_error.h"
#include "printer/drivers/pdf_draw.h"
#include "printer/drivers/pdf_pages.h"
#include "tests/report/pdf_check.h"
#include "tests/temp_dir.h"

namespace tq {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

const PaperSize kA4 = *PaperNamed("a4");

// The names in a directory.
std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every device fault answered fail, and counted.
class FailingPrompt {
 public:
  // For the printer under test.
  operator DevicePrompt() {
    return [this](std::string_view, int error, std::string_view) {
      errors.push_back(error);
      return DeviceAnswer::kFail;
    };
  }
  std::vector<int> errors;
};

int Print(Printer& printer, std::string_view job) {
  EXPECT_EQ(printer.Claim().error(), 0);
  EXPECT_EQ(printer.Write(job).error(), 0);
  return printer.Release().error();
}

TEST(Paper, NamesAndTheSystemChoice) {
  const auto letter = PaperNamed("Letter");
  ASSERT_TRUE(letter);
  EXPECT_EQ(letter->width, 612);
  EXPECT_EQ(letter->height, 792);
  EXPECT_NEAR(kA4.width, 595.28, 0.01);
  EXPECT_NEAR(kA4.height, 841.89, 0.01);
  EXPECT_FALSE(PaperNamed("a4; rm -rf"));
  EXPECT_FALSE(PaperNamed(""));

  const char* old = std::getenv("PAPERSIZE");
  const std::string saved = old ? old : "";
  ::setenv("PAPERSIZE", "letter", 1);
  EXPECT_EQ(SystemPaper().name, "letter");
  ::setenv("PAPERSIZE", "no such paper", 1);
  EXPECT_GT(SystemPaper().width, 0);  // libpaper's default instead

  // A printer made without a paper takes the system's when its first job
  // is drawn, not when it is made.
  TempDir dir;
  ::setenv("PAPERSIZE", "a4", 1);
  auto printer = PdfPrinter::ToFile(dir / "listing.pdf", std::nullopt);
  ::setenv("PAPERSIZE", "letter", 1);
  ASSERT_EQ(Print(*printer, "page\f"), 0);
  EXPECT_NE(ReadFile(dir / "listing.pdf").find("/MediaBox [ 0 0 612 792 ]"), std::string::npos);
  if (old) {
    ::setenv("PAPERSIZE", saved.c_str(), 1);
  } else {
    ::unsetenv("PAPERSIZE");
  }
}

TEST(PdfPages, PitchFitsTheLongestLineAndTheLongestSheet) {
  const double width = kA4.width - 2 * kPdfMargin;
  const double height = kA4.height - 2 * kPdfMargin;
  struct Case {
    const char* name;
    std::string job;
    int columns;  // the pitch must fit this many
    int rows;     // and the longest sheet this many lines
    int pages;
  };
  std::string tall;
  for (int i = 0; i < 150; ++i) tall += "line\r\n";
  const Case cases[] = {
      {"short line: 80 columns", "x\f", 80, 1, 1},
      {"132 columns", std::string(131, ' ') + "x\r\n\f", 132, 1, 1},
      {"long line on the second sheet", "a\fb" + std::string(99, '-') + "\f", 100, 1, 2},
      {"marks after the last form feed", "a\fb", 80, 1, 2},
      {"150 lines on one sheet", tall, 80, 150, 1},
      {"a blank sheet between two", "a\f\fb\f", 80, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PdfPages doc = RenderPdf(c.job, kA4);
    ASSERT_EQ(doc.error, 0);
    EXPECT_EQ(doc.pages, c.pages);
    EXPECT_NEAR(doc.column_pitch, width / c.columns, 1e-9);
    // The glyphs fit their pitches: about six tenths of an em wide, and no
    // taller than the line.
    EXPECT_LE(doc.font_size * 0.6, doc.column_pitch * 1.01);
    EXPECT_LE(doc.font_size, doc.line_pitch);
    EXPECT_LE(doc.line_pitch * c.rows, height + 1e-9);
    EXPECT_TRUE(doc.pdf.starts_with("%PDF-"));
  }
}

TEST(PdfPages, AJobWithoutMarksIsNoDocument) {
  for (const std::string& job :
       std::vector<std::string>{"", "\r", "   \r\n\n\r", std::string("\0\xFF \r", 4)}) {
    const PdfPages doc = RenderPdf(job, kA4);
    EXPECT_EQ(doc.pages, 0);
    EXPECT_EQ(doc.error, 0);
    EXPECT_TRUE(doc.pdf.empty());
  }
}

// The drawing's C entry point: the document goes to the caller's sink in
// pieces, and a sink that refuses a piece ends the drawing with its error
// and a text, never with an exception or half a result.
TEST(PdfPages, DrawingHandsTheDocumentToTheCallersSink) {
  struct Kept {
    std::string bytes;
    int refuse_after = -1;  // pieces taken before refusing; -1: never
    int pieces = 0;
  };
  const auto sink = [](void* closure, const unsigned char* data, size_t length) {
    auto& kept = *static_cast<Kept*>(closure);
    if (kept.pieces == kept.refuse_after) return ENOSPC;
    ++kept.pieces;
    kept.bytes.append(reinterpret_cast<const char*>(data), length);
    return 0;
  };
  const std::string job = "one\r\ntwo\fthree\f";
  Kept kept;
  tq_pdf_drawn drawn;
  ASSERT_EQ(
      tq_draw_pdf_document(job.data(), job.size(), kA4.width, kA4.height, sink, &kept, &drawn), 0);
  EXPECT_EQ(drawn.pages, 2);
  EXPECT_STREQ(drawn.said, "");
  EXPECT_GT(kept.pieces, 1);
  EXPECT_TRUE(kept.bytes.starts_with("%PDF-"));
  EXPECT_EQ(kept.bytes.size(), RenderPdf(job, kA4).pdf.size());
  // The document says what it is (a viewer's title bar, a PDF queue's file
  // name) and what made it.
  EXPECT_NE(kept.bytes.find("/Title (Bible TaleQuarry)"), std::string::npos);
  EXPECT_NE(kept.bytes.find("/Creator (talequarry)"), std::string::npos);

  for (const int refuse_after : {0, 1}) {
    SCOPED_TRACE(refuse_after);
    Kept refused;
    refused.refuse_after = refuse_after;
    EXPECT_EQ(
        tq_draw_pdf_document(job.data(), job.size(), kA4.width, kA4.height, sink, &refused, &drawn),
        ENOSPC);
    EXPECT_EQ(drawn.pages, 0);
    EXPECT_STRNE(drawn.said, "");
    EXPECT_EQ(refused.pieces, refuse_after);
  }
}

TEST(PdfPages, EveryCodeIsItsGlyph) {
  // All 256 codes but CR, LF and FF, 32 to a line, read back as the text
  // they stand for (so none is drawn as the font's missing-glyph box).
  std::string job;
  for (int code = 0; code < 256; ++code) {
    if (code != '\r' && code != '\n' && code != '\f') job += static_cast<char>(code);
    if (code % 32 == 31) job += "\r\n";
  }
  testing::ExpectPrintsAsPdf(job + "\f");
}

TEST(PdfPrinter, EachJobReplacesTheFileAndTheWakeUpJobTouchesNothing) {
  TempDir dir;
  const std::string out = dir / "listing.pdf";
  auto printer = PdfPrinter::ToFile(out, kA4);
  ASSERT_EQ(Print(*printer, "one\fone\f"), 0);
  const std::string first = ReadFile(out);
  ASSERT_TRUE(first.starts_with("%PDF-"));
  ASSERT_EQ(Print(*printer, "\r"), 0);  // wakes the printer: no marks
  EXPECT_EQ(ReadFile(out), first);
  ASSERT_EQ(Print(*printer, "two\f"), 0);
  EXPECT_NE(ReadFile(out), first);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"listing.pdf"});
  EXPECT_EQ(RenderPdf("two\f", kA4).pages, 1);
}

TEST(PdfPrinter, CancelledOrFailedJobLeavesNoFile) {
  TempDir dir;
  FailingPrompt prompt;
  const std::string out = dir / "listing.pdf";
  {
    // The program ends in the middle of the job.
    auto printer = PdfPrinter::ToFile(out, kA4, prompt);
    ASSERT_EQ(printer->Claim().error(), 0);
    ASSERT_EQ(printer->Write("half a listing\f").error(), 0);
  }
  EXPECT_EQ(Names(dir), std::vector<std::string>{});

  // No directory to write in.
  auto lost = PdfPrinter::ToFile(dir / "no-such-dir/listing.pdf", kA4, prompt);
  EXPECT_EQ(Print(*lost, "page\f"), ENOENT);
  EXPECT_EQ(prompt.errors, std::vector<int>{ENOENT});

  // The name is a directory: the document cannot be renamed over it, and
  // the temporary file goes again.
  std::filesystem::create_directory(out);
  auto blocked = PdfPrinter::ToFile(out, kA4, prompt);
  EXPECT_NE(Print(*blocked, "page\f"), 0);
  EXPECT_EQ(prompt.errors.size(), 2u);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"listing.pdf"});
  EXPECT_TRUE(std::filesystem::is_empty(out));
}

// The new document keeps the mode of the file it replaces (a private
// listing stays private); a new one gets the mode for new files.
TEST(PdfPrinter, ReplacedFileKeepsItsMode) {
  TempDir dir;
  const std::string out = dir / "listing.pdf";
  const mode_t mask = ::umask(027);
  auto printer = PdfPrinter::ToFile(out, kA4);
  ASSERT_EQ(Print(*printer, "new\f"), 0);
  EXPECT_EQ(std::filesystem::status(out).permissions(), std::filesystem::perms(0640));
  for (const mode_t mode : {0600, 0604, 0660}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(out.c_str(), mode), 0);
    ASSERT_EQ(Print(*printer, "again\f"), 0);
    EXPECT_EQ(std::filesystem::status(out).permissions(), std::filesystem::perms(mode));
  }
  ::umask(mask);
}

TEST(PdfPrinter, CommandIsGivenTheDocument) {
  TempDir dir;
  const std::string out = dir / "spooled";
  auto printer = PdfPrinter::ToCommand({"tee", out}, kA4);
  ASSERT_EQ(Print(*printer, "\r"), 0);
  EXPECT_FALSE(std::filesystem::exists(out));  // not run for the wake-up job
  ASSERT_EQ(Print(*printer, "\xC9\xCD\xBB\r\n\xC8\xCD\xBC\f"), 0);
  // The same document, but for the time it was made.
  const std::string spooled = ReadFile(out);
  EXPECT_TRUE(spooled.starts_with("%PDF-"));
  EXPECT_EQ(spooled.size(), RenderPdf("\xC9\xCD\xBB\r\n\xC8\xCD\xBC\f", kA4).pdf.size());
}

}  // namespace
}  // namespace tq

namespace tq {
namespace {

// Every device fault noted with what was said about it, and answered from
// a list (fail once it runs out); on the first fault `first` is run too.
class ScriptedPrompt {
 public:
  explicit ScriptedPrompt(std::vector<DeviceAnswer> answers, std::function<void()> first = {})
      : answers_(std::move(answers)), first_(std::move(first)) {}
  // For the printer under test.
  operator DevicePrompt() {
    return [this](std::string_view device, int error, std::string_view said) {
      asked.push_back({std::string(device), error, std::string(said)});
      if (asked.size() == 1 && first_) first_();
      if (asked.size() > answers_.size()) return DeviceAnswer::kFail;
      return answers_[asked.size() - 1];
    };
  }
  struct Asked {
    std::string device;
    int error;
    std::string said;
  };
  std::vector<Asked> asked;

 private:
  std::vector<DeviceAnswer> answers_;
  std::function<void()> first_;
};

// Drawing with a module that is missing or broken is a printer fault: it
// is offered (naming the module and why), retry draws again, and ignore or
// fail leaves no file and runs no command. The module as built draws.
TEST(PdfPrinter, DrawingModuleThatCannotBeLoadedIsADeviceFault) {
  TempDir dir;
  const std::string broken = dir / "broken/talequarry-pdf.so";
  std::filesystem::create_directory(dir / "broken");
  WriteFile(broken, "not a shared object");
  struct Case {
    std::string module;
    std::string said_starts;  // what the prompt was told, at its start
  } cases[] = {
      {dir / "none/talequarry-pdf.so", "missing: " + (dir / "none/talequarry-pdf.so")},
      {broken, "talequarry-pdf.so: "},
  };
  const std::string out = dir / "listing.pdf";
  const std::string spooled = dir / "spooled";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    ScriptedPrompt prompt({DeviceAnswer::kRetry, DeviceAnswer::kFail});
    auto file = PdfPrinter::ToFile(out, kA4, prompt, c.module);
    EXPECT_EQ(Print(*file, "\r"), 0);  // no marks: no document, no module needed
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(Print(*file, "page\f"), ELIBACC);
    ASSERT_EQ(prompt.asked.size(), 2u);  // retry, then fail
    for (const auto& asked : prompt.asked) {
      EXPECT_EQ(asked.device, "PRINTER");
      EXPECT_EQ(asked.error, ELIBACC);
      // A long path (a long TMPDIR) gives way in the middle: its first 20
      // characters always stay.
      EXPECT_TRUE(asked.said.starts_with(c.said_starts.substr(0, 20))) << asked.said;
      EXPECT_LE(asked.said.size(), 56u) << asked.said;
    }
    // Ignore acts as fail: the spooler is never run.
    prompt.asked.clear();
    const DevicePrompt ignoring = [&](std::string_view, int error, std::string_view said) {
      prompt.asked.push_back({"PRINTER", error, std::string(said)});
      return DeviceAnswer::kIgnore;
    };
    auto command = PdfPrinter::ToCommand({"tee", spooled}, kA4, ignoring, nullptr, c.module);
    EXPECT_EQ(Print(*command, "page\f"), ELIBACC);
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"broken"});
  }
  EXPECT_EQ(DeviceErrorText(ELIBACC), "cannot load a needed library");

  // Retry after the module is put in place draws the listing, and the
  // module stays loaded for the next job.
  const std::string later = dir / "later/talequarry-pdf.so";
  ScriptedPrompt prompt({DeviceAnswer::kRetry}, [&] {
    std::filesystem::create_directory(dir / "later");
    std::filesystem::copy_file(TQ_PDF_MODULE, later);
  });
  auto file = PdfPrinter::ToFile(out, kA4, prompt, later);
  EXPECT_EQ(Print(*file, "page\f"), 0);
  EXPECT_EQ(prompt.asked.size(), 1u);
  EXPECT_TRUE(ReadFile(out).starts_with("%PDF-"));
  std::filesystem::remove(later);
  EXPECT_EQ(RenderPdf("two\f", kA4, later).pages, 1);
}

}  // namespace
}  // namespace tq
