// Any bytes as a SOURCE text: reading never fails other than with faults
// that each name a line and a column, in order, and whatever reads writes
// back to text that reads as the same records and writes the same text
// again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/source_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tq::SourceParse parse = tq::ParseSource(text);
  if (parse.refused()) {
    if (!parse.records.empty() || parse.errors.size() > tq::kMaxSourceErrors) abort();
    int last_line = 0;
    for (const tq::SourceError& e : parse.errors) {
      if (e.line <= last_line || e.column < 1 || e.message.empty()) abort();
      last_line = e.line;
    }
    return 0;
  }
  if (parse.more_errors != 0) abort();
  const std::string written = tq::FormatSource(parse.records);
  const tq::SourceParse again = tq::ParseSource(written);
  if (again.refused() || again.records != parse.records) abort();
  if (tq::FormatSource(again.records) != written) abort();
  return 0;
}
