/*
 * Constant sections for the listing and the printer wake-up, each pairing its bytes with the lines
 * they advance the paper, plus the two layouts a Report prints them through.
 */
#include "report/listing.h"

namespace tq {

const Section kTitle{"TITLE",
                     {Text("                                 "  // 33 blanks
                           "Bible TaleQuarry"
                           "\r\n\n\r")},
                     2};

const Section kFirstLine{"FIRST_LINE", {Text("  "), Field(kListingLineWidth), Text("\r\n\r")}, 1};

const Section kNextLine{"NEXT_LINE", {Text("  "), Field(kListingLineWidth), Text("\r\n\r")}, 1};

const Section kRecordEnd{"RECORD_END", {Text("\r")}, 0};

const Section kListingEnd{"LISTING_END", {Text("\r")}, 0};

// The 2 matches the two line feeds; the form feed is not counted.
const Section kPageFoot{"PAGE_FOOT",
                        {Text("\r\n\r"
                              "                                   "  // 35 blanks
                              "PAGE "),
                         PageNumber(3), Text("\r\n\r\f\r")},
                        2};

const ReportLayout kListing{kListingPageLength, &kTitle, &kPageFoot};

const Section kWake{"PRINTER_WAKE", {Text("\r")}, 0};

// Without header or footer, starting and finishing this report sends no bytes.
const ReportLayout kPrinterWake{0, nullptr, nullptr};

}  // namespace tq
