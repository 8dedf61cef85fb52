/*
 * Maps file error codes to their fixed texts and system error numbers to those codes; the text
 * lookup indexes the table directly, which the compile-time check on its order makes possible.
 */
#include "store/file_errors.h"

#include <cerrno>
#include <iterator>

namespace tq {
namespace {

// Row i holds code i + 1: a text is found by its code without a search.
constexpr bool RowsAreDense() {
  int expected = 1;
  for (const FileErrorRow& row : kFileErrorRows) {
    if (row.code != expected++) return false;
  }
  return true;
}
static_assert(RowsAreDense(), "the file error table holds each code from 1 on once, in order");

}  // namespace

std::string_view FileErrorText(int code) {
  if (code == kNoFileError) return "";
  // Code 73 reads row 72, the last; 74 or a negative code must stop here, before the indexing.
  if (code < 1 || code > static_cast<int>(std::size(kFileErrorRows))) return "UNKNOWN ERROR";
  return kFileErrorRows[code - 1].text;
}

FileErrorCode CodeForErrno(int error) {
  switch (error) {
    case 0: return kNoFileError;
    case EINVAL: return kInvalidFunctionNumber;
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return kInsufficientMemory;
    // A non-blocking flock reports this when the lock is held elsewhere; on Linux EAGAIN has the
    // same value, so a separate case for it would not compile.
    case EWOULDBLOCK: return kFileAlreadyLocked;
    default: return kUnknownDosError;
  }
}

}  // namespace tq
