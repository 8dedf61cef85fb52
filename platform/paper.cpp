/*
 * Gets a paper's size from libpaper. PaperNamed gives nothing for an unknown name, while
 * SystemPaper always has an answer: the system's paper, else libpaper's default, else a built-in
 * A4.
 */
#include "platform/paper.h"

#include <paper.h>

#include <cstdlib>

namespace tq {
namespace {

// libpaper keeps its table between paperinit and paperdone.
class PaperTable {
 public:
  PaperTable() { paperinit(); }
  ~PaperTable() { paperdone(); }
  PaperTable(const PaperTable&) = delete;
  PaperTable& operator=(const PaperTable&) = delete;
};

std::optional<PaperSize> Lookup(const char* name) {
  if (name == nullptr || *name == '\0') return std::nullopt;
  const struct paper* p = paperinfo(name);
  if (p == nullptr) return std::nullopt;
  return PaperSize{papername(p), paperpswidth(p), paperpsheight(p)};
}

}  // namespace

std::optional<PaperSize> PaperNamed(std::string_view name) {
  PaperTable table;
  // The copy adds the NUL that a string_view need not have.
  return Lookup(std::string(name).c_str());
}

PaperSize SystemPaper() {
  PaperTable table;
  char* chosen = systempapername();
  std::optional<PaperSize> size = Lookup(chosen);
  // systempapername's string is malloc'ed and the caller's to free, but only once Lookup has read
  // it.
  std::free(chosen);
  if (!size) size = Lookup(defaultpapername());
  if (!size) size = PaperSize{"a4", 595.276, 841.89};
  return *size;
}

}  // namespace tq
