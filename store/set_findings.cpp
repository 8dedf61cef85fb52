/*
 * Words the findings about files that can't be opened and about memo or key files whose commit
 * number differs from the data file's.
 */
#include "store/set_findings.h"

#include <cerrno>
#include <cstring>

#include "store/file_names.h"

namespace tq {
namespace {

std::string Changes(uint64_t n) { return std::to_string(n) + (n == 1 ? " change" : " changes"); }

}  // namespace

std::string CannotOpenText(int error) {
  if (error == ENOENT) return "missing";
  // EINVAL gets its own text, as the system's message would not mention the file type.
  return std::string("cannot be opened: ") +
         (error == EINVAL ? "not a regular file" : std::strerror(error));
}

std::string MarkFinding(const FileNames& names, uint64_t newest_mark, uint64_t seq) {
  const std::string mem = BaseNameOf(names.memo), dat = BaseNameOf(names.data);
  if (newest_mark == seq) return "";
  if (newest_mark == seq + 1) {
    return mem + " is one change ahead of " + dat +
           ": a save cut short, or files from different backups";
  }
  // The larger number comes first so the unsigned difference can't wrap. With seq 20, mark 22
  // gives "2 changes ahead of" and 19 gives "1 change behind"; 21 was handled above.
  const std::string apart = newest_mark > seq ? Changes(newest_mark - seq) + " ahead of "
                                              : Changes(seq - newest_mark) + " behind ";
  return mem + " is " + apart + dat +
         ": files from different backups, refused as a mixed set; restore the three files from "
         "one backup";
}

std::string KeyBehindText(uint64_t changes) {
  return Changes(changes) + " behind the data file (an older copy put in its place?)";
}

}  // namespace tq
