// The name a print job goes by: the spooler's job title (lp -t) and the
// Title of a PDF document, so that a queue, a PDF printer's file name and a
// PDF viewer all show the program's listing as such.
#pragma once

namespace tq {

inline constexpr const char* kPrintTitle = "Bible TaleQuarry";

}  // namespace tq
