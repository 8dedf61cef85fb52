// The three commands of the data tool. Each returns the exit status: 0 done,
// 1 refused or failed (the reason is on err), kExitInUse when another
// program holds the set (dump, check). None of them prints the owner
// identifier.
#pragma once

#include <iosfwd>
#include <string>

namespace tq {

class FileSystem;

inline constexpr int kExitInUse = 3;

struct LoadRequest {
  std::string source;  // a file name, or "-" for standard input
  std::string dir;
  std::string owner;
  bool force = false;  // overwrite existing files
};

// Whether dir holds a set that can be read: the folder and the two files
// without which nothing can be (the key file is rebuilt from the data
// file). The reason is on err when not.
bool SetIsThere(const std::string& dir, std::ostream& err);

int RunLoad(FileSystem& fs, const LoadRequest& request, std::istream& in, std::ostream& out,
            std::ostream& err);
int RunDump(FileSystem& fs, const std::string& dir, const std::string& owner, std::ostream& out,
            std::ostream& err);
int RunCheck(FileSystem& fs, const std::string& dir, const std::string& owner, std::ostream& out,
             std::ostream& err);

}  // namespace tq
