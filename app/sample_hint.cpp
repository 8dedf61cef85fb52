#include "app/sample_hint.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string_view>

#include "files/program_dir.h"
#include "install_paths.h"

namespace tq {
namespace {

constexpr const char* kTool = "talequarry-data";
// Where the sample is in the program's source.
constexpr const char* kSourceSample = "data/sample.txt";

// The path with links and dot entries resolved when it is a readable plain
// file; else empty.
std::string Existing(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      ::access(path.c_str(), R_OK) != 0)
    return {};
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

// A word the shell reads back as it is: quoted when it holds anything but
// letters, digits and / . _ - +.
std::string ShellWord(std::string_view word) {
  bool plain = !word.empty();
  for (const char c : word) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
    plain = plain && safe;
  }
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The data tool by its name where it is installed (on the PATH); by its
// full path when the program runs from elsewhere (a build directory) with
// the tool beside it.
std::string Tool(const std::string& here) {
  if (here.empty() || here == std::string(kBinInstallDir) + "/") return kTool;
  const std::string beside = here + kTool;
  return ::access(beside.c_str(), X_OK) == 0 ? ShellWord(beside) : kTool;
}

}  // namespace

std::string DataToolCommand() { return Tool(ProgramDir()); }

SampleCommand LoadSampleCommand() {
  const std::string here = ProgramDir();
  std::string sample = Existing(kSampleInstallPath);
  if (sample.empty() && !here.empty()) sample = Existing(here + kSampleFromBin);
  // A build directory inside the source tree (build/ and its kind).
  if (sample.empty() && !here.empty()) sample = Existing(here + "../" + kSourceSample);
  SampleCommand command;
  command.found = !sample.empty();
  command.line = Tool(here) + " load " +
                 (command.found ? ShellWord(sample) : std::string("SOURCE/") + kSourceSample) +
                 " .";
  return command;
}

std::string NoMythFileHint() {
  const SampleCommand command = LoadSampleCommand();
  if (command.found)
    return "talequarry: no myth file here; to load the sample: " + command.line + "\n";
  return std::string("talequarry: no myth file here; the sample is not installed (no ") +
         kSampleInstallPath + "); it is " + kSourceSample +
         " in the program's source: " + command.line + "\n";
}

std::string UsageSampleLines() {
  const SampleCommand command = LoadSampleCommand();
  if (command.found)
    return "To load the shipped sample into the working directory first:\n  " + command.line + "\n";
  return std::string("To load the sample into the working directory first (it is ") +
         kSourceSample + "\nin the program's source; it is not installed at\n" +
         kSampleInstallPath + "):\n  " + command.line + "\n";
}

}  // namespace tq
