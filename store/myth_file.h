// The myth file BIBLE: one record buffer (the key character BIB:INITIAL and
// the 15200-character MEMO, also seen as BIB:LINE, 200 lines of 76) and the
// file operations the procedures use. Every operation first sets the error
// code to 0 and leaves its outcome there; failures that are not reported
// back throw FatalFileError, which the program turns into the fatal error
// report (exit status 255).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "store/file_errors.h"

namespace tq {

class FileSystem;  // files/file_io.h
class KeyedStore;  // store/keyed_store.h

inline constexpr int kMemoLength = 15200;
inline constexpr int kMemoLineWidth = 76;
inline constexpr int kMemoLines = 200;

enum class Fill { kBlank, kLowest, kHighest };

// A file failure that is not reported back to the procedures.
struct FatalFileError : std::runtime_error {
  FatalFileError(std::string heading_, int code_, int os_error_, std::string file_)
      : std::runtime_error(heading_),
        heading(std::move(heading_)),
        code(code_),
        os_error(os_error_),
        file(std::move(file_)) {}
  std::string heading;  // "ERROR IN PUT" ..., or the data file's name
  int code;             // the file error code (kInvalidDataFile ...)
  int os_error;         // errno of the system's last error, 0 if none
  std::string file;
};

class MythFile {
 public:
  // directory: where BIBLE.DAT, BIBLE.MEM and BIBLE.K01 live ("." for the
  // working directory). owner: the 4-character owner identifier.
  MythFile(FileSystem& fs, std::string directory, std::string owner);
  ~MythFile();
  MythFile(const MythFile&) = delete;
  MythFile& operator=(const MythFile&) = delete;

  // --- Record buffer ----------------------------------------------------
  uint8_t& initial() { return initial_; }                   // the key, one character
  std::span<uint8_t, kMemoLength> memo() { return memo_; }  // the 200 lines in one
  std::span<uint8_t, kMemoLineWidth> line(int k) {          // line k of the memo, k 1..200
    return std::span<uint8_t, kMemoLineWidth>(memo_.data() + (k - 1) * kMemoLineWidth,
                                              kMemoLineWidth);
  }

  // --- Operations -------------------------------------------------------
  void Open();
  void RebuildKey();
  void Create();  // always kNoCreateAttribute for BIBLE; nothing touched
  // Full path while open (at most 99 characters), else "BIBLE.DAT".
  std::string FileName() const;
  // After an open (or rebuild) that failed: the file of the set it stopped
  // at and why ("BIBLE.MEM: cannot be opened: not a regular file").
  std::string FailedBecause() const;
  void SetToStartOfKey();               // position at start of key
  void SetToKeyValue(uint32_t record);  // position at key value (from the buffer)
  void Next();
  void Previous();
  // Next and Previous for a list of keys: BIB:INITIAL and the record
  // number only; the memo is neither read nor changed.
  void NextKey();
  void PreviousKey();
  bool Eof();
  bool Bof();
  void Get(uint32_t record);  // read by record number
  uint32_t Pointer() const;   // current record number, 0 = none
  void Skip(int n);
  uint32_t Records();
  void Add();
  void Put();  // rewrite the current record
  void Delete();
  void Clear(Fill fill = Fill::kBlank);
  void ReserveCache(double fraction);
  void ReleaseCache();
  void Close();

  int ErrorCode() const { return error_code_; }
  std::string ErrorText() const { return std::string(FileErrorText(error_code_)); }

 private:
  uint8_t initial_ = ' ';
  std::array<uint8_t, kMemoLength> memo_{};
  int error_code_ = kNoFileError;
  std::unique_ptr<KeyedStore> store_;
};

}  // namespace tq
