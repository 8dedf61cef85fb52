#include "printer/paper.h"

#include <dlfcn.h>
#include <paper.h>

#include <cstdlib>
#include <mutex>

namespace tq {
namespace {

// libpaper is opened the first time a paper is looked up, not linked: a
// start that prints no PDF (most runs) then loads one library less.
struct Libpaper {
  decltype(&paperinit) init = nullptr;
  decltype(&paperdone) done = nullptr;
  decltype(&paperinfo) info = nullptr;
  decltype(&papername) name = nullptr;
  decltype(&paperpswidth) width = nullptr;
  decltype(&paperpsheight) height = nullptr;
  decltype(&systempapername) system_name = nullptr;
  decltype(&defaultpapername) default_name = nullptr;
  bool ok = false;
};

template <typename F>
bool Bind(void* lib, const char* symbol, F* fn) {
  *fn = reinterpret_cast<F>(dlsym(lib, symbol));
  return *fn != nullptr;
}

// Kept loaded for the rest of the run. Without the library (it is a
// dependency of the package, so only a broken install lacks it) no name is
// known and the system's paper is the fallback below.
const Libpaper& Library() {
  static Libpaper lib;
  static std::once_flag opened;
  std::call_once(opened, [] {
    void* handle = dlopen(TQ_PAPER_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return;
    lib.ok = Bind(handle, "paperinit", &lib.init) && Bind(handle, "paperdone", &lib.done) &&
             Bind(handle, "paperinfo", &lib.info) && Bind(handle, "papername", &lib.name) &&
             Bind(handle, "paperpswidth", &lib.width) &&
             Bind(handle, "paperpsheight", &lib.height) &&
             Bind(handle, "systempapername", &lib.system_name) &&
             Bind(handle, "defaultpapername", &lib.default_name);
  });
  return lib;
}

// libpaper keeps its table between paperinit and paperdone.
class PaperTable {
 public:
  explicit PaperTable(const Libpaper& lib) : lib_(lib) { lib_.init(); }
  ~PaperTable() { lib_.done(); }
  PaperTable(const PaperTable&) = delete;
  PaperTable& operator=(const PaperTable&) = delete;

 private:
  const Libpaper& lib_;
};

std::optional<PaperSize> Lookup(const Libpaper& lib, const char* name) {
  if (name == nullptr || *name == '\0') return std::nullopt;
  const struct paper* p = lib.info(name);
  if (p == nullptr) return std::nullopt;
  return PaperSize{lib.name(p), lib.width(p), lib.height(p)};
}

}  // namespace

std::optional<PaperSize> PaperNamed(std::string_view name) {
  const Libpaper& lib = Library();
  if (!lib.ok) return std::nullopt;
  PaperTable table(lib);
  return Lookup(lib, std::string(name).c_str());
}

PaperSize SystemPaper() {
  const Libpaper& lib = Library();
  std::optional<PaperSize> size;
  if (lib.ok) {
    PaperTable table(lib);
    char* chosen = lib.system_name();
    size = Lookup(lib, chosen);
    std::free(chosen);
    if (!size) size = Lookup(lib, lib.default_name());
  }
  if (!size) size = PaperSize{"a4", 595.276, 841.89};
  return *size;
}

}  // namespace tq
