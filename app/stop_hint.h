// What to do after the program has stopped at start on a data set the user
// can mend: lines for standard error, written once the terminal is given
// back (the stop box only names the failure). Each names the cause and the
// remedy: no data set (load the sample), one held by another copy, a
// damaged key file (check, then remove it to have it rebuilt), a missing
// memo file, a set that can only be read or not opened at all.
#pragma once

#include <string>

namespace tq {

struct FileNames;

// code: the error code the open stopped on; names: the set's files;
// because: the file the open stopped at and why, as the store said it
// (a line of its own before the remedy, unless the remedy says as much).
// Empty for a stop with nothing to say.
std::string StopHint(int code, const FileNames& names, const std::string& because = "");

}  // namespace tq
