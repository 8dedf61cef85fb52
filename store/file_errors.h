// The file error codes: the number a file operation leaves in the error
// code, the name the code uses for it and the fixed text shown beside it
// (in the stop box, the update form's error field and the fatal report).
// The numbers are shown to users and compared by the procedures, so they
// never change; code 0 is success and has the empty text.
#pragma once

#include <string_view>

namespace tq {

// One row per code: number, name, text. Codes 19-26, 28-31, 41, 44, 48-50,
// 52, 53, 57-59, 61, 62, 65, 69, 70 and 72 never arise from the myth file;
// their texts are our own.
#define TQ_FILE_ERROR_TABLE(ROW)                                            \
  ROW(1, kInvalidFunctionNumber, "INVALID FUNCTION NUMBER")                 \
  ROW(2, kFileNotFound, "FILE NOT FOUND")                                   \
  ROW(3, kPathNotFound, "PATH NOT FOUND")                                   \
  ROW(4, kTooManyOpenFiles, "TOO MANY OPEN FILES")                          \
  ROW(5, kAccessDenied, "ACCESS DENIED")                                    \
  ROW(6, kInvalidHandle, "INVALID HANDLE")                                  \
  ROW(7, kMemoryCorrupted, "MEMORY CORRUPTED")                              \
  ROW(8, kInsufficientMemory, "INSUFFICIENT MEMORY")                        \
  ROW(9, kInvalidMemoryBlockAddress, "INVALID MEMORY BLOCK ADDRESS")        \
  ROW(10, kInvalidEnvironment, "INVALID ENVIRONMENT")                       \
  ROW(11, kInvalidFormat, "INVALID FORMAT")                                 \
  ROW(12, kInvalidAccessCode, "INVALID ACCESS CODE")                        \
  ROW(13, kInvalidData, "INVALID DATA")                                     \
  ROW(14, kUnknownDosError, "UNKNOWN DOS ERROR")                            \
  ROW(15, kInvalidDrive, "INVALID DRIVE")                                   \
  ROW(16, kCannotDeleteCurrentDirectory, "CAN'T DELETE CURRENT DIRECTORY")  \
  ROW(17, kNotSameDevice, "NOT SAME DEVICE")                                \
  ROW(18, kNoMoreFiles, "NO MORE FILES")                                    \
  ROW(19, kDiskWriteProtected, "DISK IS WRITE-PROTECTED")                   \
  ROW(20, kUnknownUnit, "UNKNOWN UNIT")                                     \
  ROW(21, kDriveNotReady, "DRIVE NOT READY")                                \
  ROW(22, kUnknownCommand, "UNKNOWN COMMAND")                               \
  ROW(23, kDataError, "DATA ERROR")                                         \
  ROW(24, kBadRequestLength, "BAD REQUEST LENGTH")                          \
  ROW(25, kSeekError, "SEEK ERROR")                                         \
  ROW(26, kUnknownMediaType, "UNKNOWN MEDIA TYPE")                          \
  ROW(27, kDataFileDoesNotMatchProgram, "DATA FILE DOES NOT MATCH PROGRAM") \
  ROW(28, kPrinterOutOfPaper, "PRINTER OUT OF PAPER")                       \
  ROW(29, kWriteFault, "WRITE FAULT")                                       \
  ROW(30, kReadFault, "READ FAULT")                                         \
  ROW(31, kGeneralFailure, "GENERAL FAILURE")                               \
  ROW(32, kFileAlreadyLocked, "FILE IS ALREADY LOCKED")                     \
  ROW(33, kRecordNotAvailable, "RECORD NOT AVAILABLE")                      \
  ROW(34, kEndOfFile, "END OF FILE")                                        \
  ROW(35, kRecordNotFound, "RECORD NOT FOUND")                              \
  ROW(36, kInvalidDataFile, "INVALID DATA FILE")                            \
  ROW(37, kFileNotOpen, "FILE NOT OPEN")                                    \
  ROW(38, kInvalidKeyFile, "INVALID KEY FILE")                              \
  ROW(39, kTooManyKeys, "TOO MANY KEYS")                                    \
  ROW(40, kCreatesDuplicateKey, "CREATES DUPLICATE KEY")                    \
  ROW(41, kRecordHasNoKeyValue, "RECORD HAS NO KEY VALUE")                  \
  ROW(42, kInvalidKeyDeclaration, "INVALID KEY DECLARATION")                \
  ROW(43, kRecordAlreadyHeld, "RECORD IS ALREADY HELD")                     \
  ROW(44, kRecordChangedSinceRead, "RECORD CHANGED SINCE READ")             \
  ROW(45, kInvalidFilename, "INVALID FILENAME")                             \
  ROW(46, kKeyFileMustBeRebuilt, "KEY FILE MUST BE REBUILT")                \
  ROW(47, kInvalidRecordDeclaration, "INVALID RECORD DECLARATION")          \
  ROW(48, kInvalidMemoDeclaration, "INVALID MEMO DECLARATION")              \
  ROW(49, kInvalidFieldDeclaration, "INVALID FIELD DECLARATION")            \
  ROW(50, kFileIsFull, "FILE IS FULL")                                      \
  ROW(51, kFileAlreadyOpen, "FILE ALREADY OPEN")                            \
  ROW(52, kFileNotClosed, "FILE NOT CLOSED")                                \
  ROW(53, kInvalidRecordNumber, "INVALID RECORD NUMBER")                    \
  ROW(54, kNoCreateAttribute, "NO CREATE ATTRIBUTE")                        \
  ROW(55, kFileMustBeShared, "FILE MUST BE SHARED")                         \
  ROW(56, kKeyAndFileMismatch, "KEY AND FILE MISMATCH")                     \
  ROW(57, kInvalidKeyValue, "INVALID KEY VALUE")                            \
  ROW(58, kKeyFileInUse, "KEY FILE IN USE")                                 \
  ROW(59, kMemoFileInUse, "MEMO FILE IN USE")                               \
  ROW(60, kInvalidMemoFile, "INVALID MEMO FILE")                            \
  ROW(61, kMemoTooLong, "MEMO TOO LONG")                                    \
  ROW(62, kInvalidOwnerIdentifier, "INVALID OWNER IDENTIFIER")              \
  ROW(63, kExclusiveAccessRequired, "EXCLUSIVE ACCESS REQUIRED")            \
  ROW(64, kSharingViolation, "SHARING VIOLATION")                           \
  ROW(65, kFileSetIncomplete, "FILE SET INCOMPLETE")                        \
  ROW(66, kInvalidFileExtension, "INVALID FILE EXTENSION")                  \
  ROW(67, kFileOpenedReadOnly, "FILE OPENED READ-ONLY")                     \
  ROW(68, kVirtualMemoryError, "VIRTUAL MEMORY ERROR")                      \
  ROW(69, kDirectoryNotWritable, "DIRECTORY NOT WRITABLE")                  \
  ROW(70, kTemporaryFileError, "TEMPORARY FILE ERROR")                      \
  ROW(71, kCriticalErrorAbort, "CRITICAL ERROR ABORT")                      \
  ROW(72, kOperationInterrupted, "OPERATION INTERRUPTED")                   \
  ROW(73, kMemoFileNotFound, "MEMO FILE NOT FOUND")

// Plain (not scoped) so that the procedures compare and switch on the int
// the error code is: file.ErrorCode() == kCreatesDuplicateKey.
enum FileErrorCode : int {
  kNoFileError = 0,
// NOLINTNEXTLINE(bugprone-macro-parentheses): `name` is the enumerator itself.
#define TQ_FILE_ERROR_NAME(number, name, text) name = number,
  TQ_FILE_ERROR_TABLE(TQ_FILE_ERROR_NAME)
#undef TQ_FILE_ERROR_NAME
};

struct FileErrorRow {
  int code;
  std::string_view name;  // "kCreatesDuplicateKey"
  std::string_view text;  // "CREATES DUPLICATE KEY"
};

// Every row of the table, in ascending code order.
inline constexpr FileErrorRow kFileErrorRows[] = {
#define TQ_FILE_ERROR_ROW(number, name, text) {number, #name, text},
    TQ_FILE_ERROR_TABLE(TQ_FILE_ERROR_ROW)
#undef TQ_FILE_ERROR_ROW
};

// The fixed text of a file error code ("" for 0, "UNKNOWN ERROR" for a
// code the table does not hold).
std::string_view FileErrorText(int code);

// The file error code for a system error number (2 for a missing file,
// 5 for refused access, 32 for a file locked by another process, 14 for
// one without a code of its own).
FileErrorCode CodeForErrno(int error);

}  // namespace tq
