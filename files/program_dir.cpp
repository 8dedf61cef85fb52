/*
 * Cuts the path behind Linux's /proc/self/exe link after its last slash.
 */
#include "files/program_dir.h"

#include <unistd.h>

#include <climits>

namespace tq {

std::string ProgramDir() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  // readlink writes no terminating null, so n sets the length.
  std::string dir(path, static_cast<size_t>(n));
  return dir.substr(0, dir.rfind('/') + 1);
}

}  // namespace tq
