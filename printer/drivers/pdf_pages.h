// A printer's byte stream drawn as PDF pages, as a page printer with a code
// page 437 character set would print it: CR takes the head back to column
// 1, LF moves it one line down, FF ends the sheet, and every other byte is
// its code page 437 glyph one column on (a byte struck again over a printed
// column prints over it). The font is DejaVu Sans Mono, which has every
// glyph of the code page; its size is the largest at which the job's
// longest line (80 columns at least) fits between the margins and its
// longest sheet fits from top to bottom margin, so one page of the byte
// stream is one sheet of paper.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "printer/paper.h"

namespace tq {

inline constexpr double kPdfMargin = 36;  // points: half an inch on every side
inline constexpr int kPdfMinColumns = 80;

struct PdfPages {
  std::string pdf;  // the document; empty when the job printed no mark
  int pages = 0;
  int error = 0;     // 0, or the error number when drawing failed
  std::string said;  // with an error: what went wrong, in a few words
  // Where the columns and lines fall, in points from the sheet's top left
  // corner: column c (from 0) starts at margin + c * column_pitch, line r
  // (from 0) at margin + r * line_pitch.
  double column_pitch = 0;
  double line_pitch = 0;
  double font_size = 0;
};

// Codes whose glyph leaves the paper white: NUL, blank and no-break space.
inline bool Blank(uint8_t code) { return code == 0x00 || code == 0x20 || code == 0xFF; }

// Whether a job prints anything at all (else it is no document).
inline bool HasMarks(std::string_view job) {
  for (const char c : job) {
    const auto code = static_cast<uint8_t>(c);
    if (code != '\r' && code != '\n' && code != '\f' && !Blank(code)) return true;
  }
  return false;
}

// Sheets: one for each FF, and one more for marks after the last FF. A job
// that prints no mark at all (blanks and line moves only, such as the lone
// CR that wakes a printer) gives no document.
// The drawing is a module loaded on the first job (pdf_draw.h), from the
// places pdf_module.cpp names; a module path given is the only place
// looked at instead, also where the drawing is linked in. When it cannot
// be loaded the result has error ELIBACC and says which module and why.
PdfPages RenderPdf(std::string_view job, const PaperSize& paper, const std::string& module = {});

}  // namespace tq
