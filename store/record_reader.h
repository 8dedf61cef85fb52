// Reading a set's records one after the other in key order, for the data
// tool's commands that look at every record but need only one at a time
// (grep): each memo is deciphered when it is reached, and only the record
// being looked at is held.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "store/file_set.h"

namespace tq {

class FileSystem;

// Calls visit with each record in key order until it returns false. On
// failure the text says why; InUse (store/file_set.h) tells a refusal
// because another program holds the set.
FileStatus ForEachRecord(FileSystem& fs, const std::string& dir, std::string_view owner,
                         const std::function<bool(const LoadRecord&)>& visit);

}  // namespace tq
