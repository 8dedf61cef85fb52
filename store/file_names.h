// The names of a file's three disk files, built from the declared name.
#pragma once

#include <string>

#include "store/file_errors.h"

namespace tq {

struct FileNames {
  FileErrorCode error = kNoFileError;  // or kInvalidFilename, kInvalidFileExtension
  std::string data;                    // "dir/BIBLE.DAT"
  std::string memo;                    // "dir/BIBLE.MEM"
  std::string key;                     // "dir/BIBLE.K01"
};

// declared: the declared name ("BIBLE.DAT"; ".DAT" is added when it has no
// extension). dir: the directory the files live in ("" or "." = working
// directory). key_number: 1 for the first key, written as two base-36
// digits.
FileNames BuildFileNames(const std::string& dir, const std::string& declared, int key_number);

// The last part of a path ("BIBLE.DAT" for "dir/BIBLE.DAT"), for messages.
std::string BaseNameOf(const std::string& path);

// The directory part of a file's path ("." when it has none), whose entries
// are synced after a rename.
std::string DirectoryOf(const std::string& path);

}  // namespace tq
