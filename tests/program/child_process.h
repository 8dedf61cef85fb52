// Helper programs the harness runs to their end, the folders it makes, and
// the environment a child starts with.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tq::e2e::harness {

struct ChildResult {
  int status = -1;
  std::string output;
};

// Runs a helper program to its end, standard output and error captured.
ChildResult RunTool(const std::vector<std::string>& argv);
// A new folder under TMPDIR (or /tmp) named from prefix.
std::filesystem::path MakeTempDir(const char* prefix);

// The variables a child starts with, in the order first set; setting a
// name again replaces its value (getenv returns the first of two entries of
// one name, so a second entry would be ignored).
class ChildEnvironment {
 public:
  void Set(const std::string& name, const std::string& value) {
    for (auto& [k, v] : vars_) {
      if (k == name) {
        v = value;
        return;
      }
    }
    vars_.emplace_back(name, value);
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    out.reserve(vars_.size());
    for (const auto& [k, v] : vars_) out.push_back(k + "=" + v);
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::string>> vars_;
};

}  // namespace tq::e2e::harness
