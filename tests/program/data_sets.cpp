/*
 * Runs the data tool on a source text and caches the resulting directory. DataSetFor reaches Get
 * through one process-wide DataCache, whose temporary root is made on the first load. Callers
 * passing the same text share one directory, so a write there shows up for later ones.
 */
#include "tests/program/data_sets.h"

#include <fstream>
#include <map>

#include "tests/program/child_process.h"
#include "tests/program/harness.h"

namespace tq::e2e::harness {
namespace {

namespace fs = std::filesystem;

class DataCache {
 public:
  ~DataCache() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  // Returns the directory holding the files for this source, or an error.
  std::string Get(std::string_view source, fs::path* dir) {
    const std::string key(source);
    if (auto it = dirs_.find(key); it != dirs_.end()) {
      *dir = it->second;
      return "";
    }
    const std::string tool = Session::DataToolPath();
    if (tool.empty() || !fs::exists(tool)) return "the data tool is not built (" + tool + ")";
    if (root_.empty()) root_ = MakeTempDir("tq-e2e-data");
    const fs::path set = root_ / std::to_string(dirs_.size());
    fs::create_directories(set / "files");
    const fs::path src = set / "source.txt";
    std::ofstream(src, std::ios::binary) << source;
    const ChildResult r = RunTool({tool, "load", src.string(), (set / "files").string()});
    if (r.status != 0) {
      return "talequarry-data load failed (status " + std::to_string(r.status) + "): " + r.output;
    }
    // Recorded only after status 0: a failed text is loaded again when next asked for, and the
    // folder number, dirs_.size(), does not advance.
    dirs_[key] = set / "files";
    *dir = set / "files";
    return "";
  }

 private:
  fs::path root_;
  std::map<std::string, fs::path> dirs_;
};

DataCache& Cache() {
  static DataCache cache;
  return cache;
}

}  // namespace

std::string DataSetFor(std::string_view source, fs::path* dir) { return Cache().Get(source, dir); }

}  // namespace tq::e2e::harness
