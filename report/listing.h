// The layout of the printed listing of the myth file, and the one-CR job
// that wakes the printer before it. Bytes are sent as they stand: CR 13,
// LF 10 and FF 12 are not translated, and no printer control codes of our
// own are added.
#pragma once

#include "report/report.h"

namespace tq {

inline constexpr int kListingPageLength = 55;
inline constexpr int kListingLineWidth = 76;

// LISTING: 55 body lines a page, TITLE on top, PAGE_FOOT at the foot.
extern const Section kTitle;       // 33 blanks, "Bible TaleQuarry", CR LF LF CR
extern const Section kFirstLine;   // 2 blanks, memo line 1 (76), CR LF CR
extern const Section kNextLine;    // 2 blanks, PRINT_LINE (76), CR LF CR
extern const Section kRecordEnd;   // CR
extern const Section kListingEnd;  // CR
extern const Section kPageFoot;    // CR LF CR, "PAGE" at 36, the number at 41-43, CR LF CR FF CR
extern const ReportLayout kListing;

// PRINTER_WAKE: no header, no footer, no counters; one section, a CR.
extern const Section kWake;
extern const ReportLayout kPrinterWake;

}  // namespace tq
