// Writing a complete new set of the three files, shared by the data tool's
// load and by creating a file whose declaration allows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/file_names.h"
#include "store/file_set.h"
#include "store/file_status.h"
#include "store/store_format.h"

namespace tq {

// Finishes or removes what a replacement cut short left, then replaces the
// set atomically (store/set_replace.h). Refuses before writing anything; a failure's text() says
// what went wrong in a sentence for people. With lock_held the caller
// holds the old data file's lock itself (FileSystem::Lock, until this
// returns), and it is not taken again here.
FileStatus WriteFileSet(FileSystem& fs, const FileNames& names, const StoredLayout& layout,
                        uint8_t key_properties, std::string_view owner,
                        const std::vector<LoadRecord>& records, bool overwrite,
                        bool lock_held = false);

}  // namespace tq
