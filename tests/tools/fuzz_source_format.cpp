// Any bytes as a SOURCE text: reading never fails other than with a line
// and a message, and whatever reads writes back to text that reads as the
// same records and writes the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/source_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tq::SourceParse parse = tq::ParseSource(text);
  if (parse.error) {
    if (parse.error->line < 1 || parse.error->message.empty() || !parse.records.empty()) abort();
    return 0;
  }
  const std::string written = tq::FormatSource(parse.records);
  const tq::SourceParse again = tq::ParseSource(written);
  if (again.error || again.records != parse.records) abort();
  if (tq::FormatSource(again.records) != written) abort();
  return 0;
}
