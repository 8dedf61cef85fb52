// RenderPdf through the drawing code: linked in (the tests), or else the
// module next to the program (a build tree) or in the installed library
// directory, loaded once on the first job.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/pdf_pages.h"

// Weak: present only where the drawing code is linked in.
extern "C" __attribute__((weak)) void tq_draw_pdf_pages(std::string_view job,
                                                        const tq::PaperSize& paper,
                                                        tq::PdfPages& out);

namespace tq {
namespace {

using Draw = void (*)(std::string_view, const PaperSize&, PdfPages&);

constexpr const char* kModule = "talequarry-pdf.so";

// The directory of the running program; empty when it cannot be told.
std::string ProgramDir() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string dir(path, static_cast<size_t>(n));
  return dir.substr(0, dir.rfind('/') + 1);
}

Draw Load() {
  for (const std::string& path : {ProgramDir() + kModule, std::string(TQ_PDF_MODULE_DIR "/") + kModule}) {
    if (path.front() != '/') continue;
    // Kept loaded for the rest of the run.
    if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      if (void* fn = dlsym(module, "tq_draw_pdf_pages")) return reinterpret_cast<Draw>(fn);
      dlclose(module);
    }
  }
  return nullptr;
}

}  // namespace

PdfPages RenderPdf(std::string_view job, const PaperSize& paper) {
  static const Draw draw = tq_draw_pdf_pages ? &tq_draw_pdf_pages : Load();
  PdfPages out;
  if (draw == nullptr) {
    out.error = ELIBACC;  // the drawing module is missing or broken
    return out;
  }
  draw(job, paper, out);
  return out;
}

}  // namespace tq
