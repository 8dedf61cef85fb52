// The listing as the PDF printer draws it, read back with poppler's tools:
// one page for each form feed, and each page's text where the byte stream
// puts it. pdftotext is run in its fixed-pitch layout mode at the
// renderer's column pitch, on the sheet cut at the left margin, so that a
// character's column in its output is the column it was printed in.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printer/drivers/pdf_pages.h"
#include "printer/paper.h"
#include "tests/report/sheet_text.h"
#include "tests/temp_dir.h"

namespace tq::testing {

// Standard output of a command line (only test-made paths in it).
inline std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// pdftotext's layout mode writes at most four empty lines in a row (it
// caps the line feeds between two lines of text at five): the same done
// to the expected text.
inline std::string AtMostFourEmptyLines(const std::string& text) {
  std::string out;
  int feeds = 0;
  for (char c : text) {
    feeds = c == '\n' ? feeds + 1 : 0;
    if (feeds <= 5) out += c;
  }
  return out;
}

inline void ExpectPrintsAsPdf(const std::string& job) {
#ifndef TQ_PDF_TOOLS
  (void)job;  // poppler-utils was not installed when the tests were built
#else
  const PaperSize paper = *PaperNamed("a4");
  const PdfPages document = RenderPdf(job, paper);
  ASSERT_EQ(document.error, 0);
  TempDir dir;
  const std::string pdf = dir / "listing.pdf";
  WriteFile(pdf, document.pdf);

  int feeds = 0;
  for (char c : job) feeds += c == '\f';
  EXPECT_EQ(document.pages, feeds);
  const std::string info = Output("pdfinfo " + pdf);
  const size_t pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info;
  EXPECT_EQ(std::atoi(info.c_str() + pages + 6), feeds) << info;

  char crop[128];
  std::snprintf(crop, sizeof crop, "-fixed %.6f -x %d -y 0 -W %d -H %d", document.column_pitch,
                static_cast<int>(kPdfMargin), static_cast<int>(paper.width),
                static_cast<int>(paper.height));
  const std::string text = Output("pdftotext -q -layout " + std::string(crop) + " " + pdf + " -");
  const std::vector<std::string> want = SheetTexts(job);
  size_t at = 0;
  for (size_t page = 0; page < want.size(); ++page) {
    const size_t end = text.find('\f', at);
    ASSERT_NE(end, std::string::npos) << "page " << page + 1 << " missing";
    EXPECT_EQ(text.substr(at, end - at), AtMostFourEmptyLines(want[page])) << "page " << page + 1;
    at = end + 1;
  }
#endif
}

// A page of a PDF file as pdftoppm renders it in grey, dots_per_point
// pixels to the point.
class RenderedPage {
 public:
  RenderedPage(const std::string& pdf, int page, int dots_per_point) : scale_(dots_per_point) {
    const std::string base = pdf + "-page";
    Output("pdftoppm -q -gray -singlefile -r " + std::to_string(72 * dots_per_point) + " -f " +
           std::to_string(page) + " -l " + std::to_string(page) + " " + pdf + " " + base);
    const std::string pgm = ReadFile(base + ".pgm");
    int max = 0, read = 0;
    if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &width_, &height_, &max, &read) != 3) return;
    pixels_ = pgm.substr(static_cast<size_t>(read) + 1);
  }
  bool ok() const { return pixels_.size() == static_cast<size_t>(width_) * height_; }
  // Whether the pixel at (x, y) points from the sheet's corner is inked.
  bool Dark(double x, double y) const {
    const int px = static_cast<int>(x * scale_), py = static_cast<int>(y * scale_);
    if (px < 0 || py < 0 || px >= width_ || py >= height_) return false;
    return static_cast<uint8_t>(pixels_[static_cast<size_t>(py) * width_ + px]) < 128;
  }
  int scale() const { return scale_; }

 private:
  int scale_;
  int width_ = 0, height_ = 0;
  std::string pixels_;
};

}  // namespace tq::testing
