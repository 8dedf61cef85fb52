// RenderPdf through the drawing code: linked in (the tests), or else the
// module next to the program (a build tree), in the library directory as
// seen from the program's own directory (an install under any prefix), or
// in the library directory the build was configured for; or the module
// file the job names. Loaded on the first job; while it cannot be loaded,
// every job looks for it again, so that a retry after installing it
// succeeds.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "files/program_dir.h"
#include "printer/drivers/pdf_draw.h"
#include "printer/drivers/pdf_pages.h"

// Weak: present only where the drawing code is linked in.
extern "C" __attribute__((weak)) int tq_draw_pdf_document(const char* job, size_t length,
                                                          double paper_width, double paper_height,
                                                          tq_pdf_sink sink, void* closure,
                                                          tq_pdf_drawn* drawn);

namespace tq {
namespace {

using Draw = decltype(&tq_draw_pdf_document);
constexpr const char* kEntry = "tq_draw_pdf_document";

constexpr const char* kModule = "talequarry-pdf.so";
// What the device-error prompt has room for on its line.
constexpr size_t kSaidRoom = 56;

std::vector<std::string> Candidates() {
  std::vector<std::string> paths;
  const std::string here = ProgramDir();
  if (!here.empty()) {
    paths.push_back(here + kModule);
    paths.push_back(here + TQ_PDF_MODULE_FROM_BIN "/" + kModule);
  }
  paths.push_back(std::string(TQ_PDF_MODULE_DIR "/") + kModule);
  return paths;
}

// A text for the prompt's line, no longer than it has room for: the
// middle of a long one gives way, so that its end (the file's name, the
// reason) stays.
std::string Fitted(std::string text) {
  if (text.size() <= kSaidRoom) return text;
  const size_t head = 20;
  return text.substr(0, head) + "..." + text.substr(text.size() - (kSaidRoom - head - 3));
}

struct Loaded {
  Draw draw = nullptr;
  std::string said;  // why it could not be loaded
};

Loaded Load(const std::vector<std::string>& paths) {
  Loaded result;
  std::string broken;  // the first module found that would not load
  for (const std::string& path : paths) {
    if (path.front() != '/') continue;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) continue;
    // Kept loaded for the rest of the run.
    if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      // A module of an older build has another entry point (one that took
      // C++ objects): it is not called.
      if (void* fn = dlsym(module, kEntry)) {
        result.draw = reinterpret_cast<Draw>(fn);
        return result;
      }
      dlclose(module);
      if (broken.empty()) broken = path + ": not the PDF module";
    } else if (broken.empty()) {
      const char* why = dlerror();
      // dlerror names the path first; the reason after it is what counts.
      std::string text = why != nullptr ? why : "cannot be loaded";
      if (text.starts_with(path + ": ")) text.erase(0, path.size() + 2);
      broken = std::string(kModule) + ": " + text;
    }
  }
  result.said = Fitted(!broken.empty() ? broken : "missing: " + paths.back());
  return result;
}

// The document's pieces, stored by this side's own runtime.
int Keep(void* closure, const unsigned char* data, size_t length) noexcept {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return 0;
  } catch (...) {
    return ENOMEM;
  }
}

std::mutex loading;
Loaded found;                         // from the usual places
std::map<std::string, Loaded> named;  // by the module path a job gave

}  // namespace

PdfPages RenderPdf(std::string_view job, const PaperSize& paper, const std::string& module) {
  PdfPages out;
  // No document: nothing to draw it with is needed.
  if (!HasMarks(job)) return out;
  Draw draw = nullptr;
  {
    const std::lock_guard<std::mutex> lock(loading);
    if (module.empty() && tq_draw_pdf_document != nullptr) {
      draw = &tq_draw_pdf_document;
    } else {
      Loaded& loaded = module.empty() ? found : named[module];
      if (loaded.draw == nullptr)
        loaded = Load(module.empty() ? Candidates() : std::vector{module});
      draw = loaded.draw;
      out.said = loaded.said;
    }
  }
  if (draw == nullptr) {
    out.error = ELIBACC;  // the drawing module is missing or broken
    return out;
  }
  out.said.clear();
  tq_pdf_drawn drawn{};
  out.error = draw(job.data(), job.size(), paper.width, paper.height, &Keep, &out.pdf, &drawn);
  if (out.error != 0) {
    out.pdf.clear();
    out.said.assign(drawn.said, strnlen(drawn.said, sizeof drawn.said));
    return out;
  }
  out.pages = drawn.pages;
  out.column_pitch = drawn.column_pitch;
  out.line_pitch = drawn.line_pitch;
  out.font_size = drawn.font_size;
  return out;
}

}  // namespace tq
