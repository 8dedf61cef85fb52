// The PDF printer: paper sizes, the pitch, jobs that print nothing, and the
// file that is replaced whole or not at all.
#include "platform/printer_pdf.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/device_error.h"
#include "platform/pdf_pages.h"
#include "pdf_check.h"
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
  FailingPrompt() {
    SetDevicePrompt([this](std::string_view, int error) {
      errors.push_back(error);
      return DeviceAnswer::kFail;
    });
  }
  ~FailingPrompt() { SetDevicePrompt(nullptr); }
  std::vector<int> errors;
};

int Print(Printer& printer, std::string_view job) {
  EXPECT_EQ(printer.Claim(), 0);
  EXPECT_EQ(printer.Write(job), 0);
  return printer.Release();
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
    auto printer = PdfPrinter::ToFile(out, kA4);
    ASSERT_EQ(printer->Claim(), 0);
    ASSERT_EQ(printer->Write("half a listing\f"), 0);
  }
  EXPECT_EQ(Names(dir), std::vector<std::string>{});

  // No directory to write in.
  auto lost = PdfPrinter::ToFile(dir / "no-such-dir/listing.pdf", kA4);
  EXPECT_EQ(Print(*lost, "page\f"), ENOENT);
  EXPECT_EQ(prompt.errors, std::vector<int>{ENOENT});

  // The name is a directory: the document cannot be renamed over it, and
  // the temporary file goes again.
  std::filesystem::create_directory(out);
  auto blocked = PdfPrinter::ToFile(out, kA4);
  EXPECT_NE(Print(*blocked, "page\f"), 0);
  EXPECT_EQ(prompt.errors.size(), 2u);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"listing.pdf"});
  EXPECT_TRUE(std::filesystem::is_empty(out));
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
