// The keyed record store behind one declared file: the record table, the
// key order and the memo texts of its three disk files, with crash-safe
// add, rewrite, delete and key rebuild.
//
// A commit writes the new memo text (if any) into a slot no table refers
// to and syncs the memo file; then writes the new table into the data
// file's inactive slot and syncs it (the commit point); then writes the key
// order into the key file's inactive slot and syncs it. A crash at any
// moment leaves either the old or the new table valid, and a key file one
// commit behind is rebuilt on the next start.
//
// Operations return success or a reported-back failure; fatal failures
// raise FatalFileError with the operation's heading instead.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "store/file_declaration.h"
#include "store/file_errors.h"
#include "store/file_names.h"
#include "store/file_status.h"
#include "store/myth_file.h"
#include "store/store_format.h"

namespace tq {

class FileSystem;

// A record's memo is stored whole, as one memo slot's text.
static_assert(static_cast<size_t>(kMemoLength) == kStoredMemoBytes);

struct RecordView {
  uint8_t& initial;
  std::span<uint8_t, kMemoLength> memo;
};

class KeyedStore {
 public:
  KeyedStore(FileSystem& fs, std::string dir, const FileDeclaration& declaration,
             std::string owner);
  ~KeyedStore();
  KeyedStore(const KeyedStore&) = delete;
  KeyedStore& operator=(const KeyedStore&) = delete;

  FileStatus Open();
  // Opens the data and memo files only (for a rebuild or a dump).
  FileStatus OpenWithoutKey();
  FileStatus RebuildKey();
  FileStatus Create();
  void Close();
  bool IsOpen() const { return open_; }
  // After an open that failed: the file it stopped at and why, as check
  // says it ("BIBLE.MEM: cannot be opened: not a regular file"); "" when
  // the last open succeeded.
  const std::string& Failure() const { return failure_; }
  std::string FileName() const;

  void SetToStart();
  void SetToKey(uint8_t key, uint32_t record);
  FileStatus Next(RecordView buffer);
  FileStatus Previous(RecordView buffer);
  // The same moves reading the key alone: no memo is read or deciphered
  // (a list that shows keys only).
  FileStatus NextKey(uint8_t& key);
  FileStatus PreviousKey(uint8_t& key);
  bool Eof();
  bool Bof();
  FileStatus Get(uint32_t record, RecordView buffer);
  uint32_t Pointer() const { return current_; }  // 0 while closed
  void Skip(int n);
  uint32_t Records() const { return static_cast<uint32_t>(order_.size()); }
  FileStatus Add(RecordView buffer);
  FileStatus Put(RecordView buffer);
  FileStatus Delete();

 private:
  enum class KeyFileMode { kRequire, kIgnore };

  FileStatus OpenFiles(KeyFileMode mode);
  FileStatus OpenSteps(KeyFileMode mode);
  FileStatus LoadData();
  FileStatus LoadMemo();
  FileStatus LoadKey();
  FileStatus ReadKeyFile(int handle, KeyImage& image, int& slot);
  FileStatus BringKeyFileUpToDate();
  FileStatus WriteKeyFileAnew(const KeyImage& image);
  FileStatus ReadMemo(uint32_t record, std::span<uint8_t, kMemoLength> memo);
  FileStatus ReadInto(uint32_t record, RecordView buffer);
  // Next and Previous: the record at the next (previous) place in the key
  // order into *buffer, or only its key into *key when buffer is null.
  FileStatus StepForwards(RecordView* buffer, uint8_t* key);
  FileStatus StepBackwards(RecordView* buffer, uint8_t* key);
  FileStatus Commit(Table next, uint32_t record, const uint8_t* memo);
  uint32_t FreeMemoSlot() const;
  // The highest commit number among the memo file's change marks of this
  // table into newest; nullopt when neither mark authenticates.
  FileStatus ReadNewestMark(const Table& table, std::optional<uint64_t>& newest);
  KeyImage KeyImageFor(const Table& table) const;
  bool KeyHeld(uint8_t key, uint32_t except) const;
  void PositionAt(uint32_t record);
  [[noreturn]] void Fatal(const char* heading, int code, int os_error);
  [[noreturn]] void Fatal(const char* heading, const FileStatus& status);
  void CheckOpen(const char* heading);
  void CheckWritable(const char* heading);

  FileStatus ReadExact(int handle, uint64_t offset, std::span<uint8_t> out, size_t& got);
  // Writes the block and syncs it; a failed sync is offered to the device
  // prompt, and retry writes the block again before syncing again.
  FileStatus WriteDurably(int handle, uint64_t offset, std::span<const uint8_t> data,
                          const std::string& path);

  FileSystem& fs_;
  std::string dir_;
  FileDeclaration declaration_;
  std::string owner_;
  FileNames names_;
  std::string full_name_;
  std::string failure_;

  bool open_ = false;
  bool read_only_ = false;
  bool broken_ = false;  // a commit failed part way; nothing more is written
  int dat_ = -1;
  int mem_ = -1;
  int k01_ = -1;

  SetId set_id_{};
  Table table_;                 // the current state
  int dat_slot_ = 0;            // the slot table_ lives in
  std::optional<Table> other_;  // the valid table in the other slot, if any
  int k01_slot_ = -1;           // the key file slot of the current image
  uint64_t k01_seq_ = 0;
  uint32_t memo_slots_ = 0;      // slots the memo file holds room for
  std::vector<KeyEntry> order_;  // live records in key order
  std::vector<uint8_t> sealed_;  // a memo slot as read, before it is opened

  uint32_t current_ = 0;
  long next_ = 0;   // index in order_ the next read next gives
  long prev_ = -1;  // index in order_ the next read previous gives
  bool eof_ = false;
  bool bof_ = false;
};

// What the data file must say about a declared file, and the key
// properties its key file must carry.
StoredLayout LayoutFor(const FileDeclaration& declaration);
uint8_t KeyPropertiesFor(const KeyDeclaration& key);

}  // namespace tq
