#include "store/file_set.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "files/file_io.h"
#include "store/file_set_writer.h"
#include "store/keyed_store.h"
#include "store/record_reader.h"
#include "store/set_replace.h"

namespace tq {

std::string KeyName(uint8_t key) {
  char text[32];
  if (key > 0x20 && key < 0x7F) {
    std::snprintf(text, sizeof text, "key '%c'", key);
  } else {
    std::snprintf(text, sizeof text, "key code 0x%02X", key);
  }
  return text;
}

namespace {

std::string SystemText(const std::string& what, const std::string& path, int error) {
  return what + " " + BaseNameOf(path) + ": " + std::strerror(error);
}

std::string CodeText(int code) {
  return std::string(FileErrorText(code)) + " (" + std::to_string(code) + ")";
}

FileStatus Refused(FileErrorCode code, std::string why) {
  return FileStatus::ReportedBack(code).WithText(std::move(why));
}

FileStatus SystemFailure(const std::string& what, const std::string& path, const Outcome& failed) {
  return FileStatus::System(failed).WithText(SystemText(what, path, failed.error()));
}

std::array<const std::string*, 3> SetFiles(const FileNames& names) {
  return {&names.memo, &names.key, &names.data};
}

// Check: the records fit the file and its key, each after the other.
FileStatus CheckRecords(const std::vector<LoadRecord>& records, uint8_t key_properties) {
  if (records.size() > static_cast<size_t>(kMaxRecords)) {
    return Refused(kTooManyKeys, "too many records");
  }
  for (size_t i = 0; i < records.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if ((key_properties & kKeyUnique) &&
          FoldKey(records[i].initial) == FoldKey(records[j].initial)) {
        return Refused(kCreatesDuplicateKey, "duplicate " + KeyName(records[i].initial) +
                                                 " (records " + std::to_string(j + 1) + " and " +
                                                 std::to_string(i + 1) + ")");
      }
    }
  }
  return FileStatus();
}

// Check: no file of the set is in the way, or overwrite was asked and
// each one there is a plain file a rename may replace.
FileStatus CheckTargets(FileSystem& fs, const FileNames& names, bool overwrite) {
  for (const std::string* path : SetFiles(names)) {
    const Outcome there = fs.Exists(*path);
    if (!there.ok() && there.error() != ENOENT)
      return SystemFailure("cannot look at", *path, there);
    if (!there.ok()) continue;
    if (!overwrite) return Refused(kAccessDenied, BaseNameOf(*path) + " exists already");
    // Only a plain file is replaced: a rename over anything else would
    // fail half way through the set.
    int handle = -1;
    const Outcome opened = fs.OpenReadOnly(*path, handle);
    if (!opened.ok()) return SystemFailure("cannot replace", *path, opened);
    fs.Close(handle);
  }
  return FileStatus();
}

// Check: a set in use by the program is never replaced under it. The
// lock taken on an old data file is held until the new set is in place.
FileStatus LockOldSet(FileSystem& fs, const FileNames& names, int& lock_handle) {
  if (!fs.OpenReadOnly(names.data, lock_handle).ok()) return FileStatus();
  if (!fs.Lock(lock_handle).ok()) {
    fs.Close(lock_handle);
    return Refused(kFileAlreadyLocked, BaseNameOf(names.data) + " is in use by another program");
  }
  return FileStatus();
}

// Encode: a new set id, the records numbered 1, 2, ... in the order given,
// each file's first slot filled and the rest zeros.
SetContents EncodeSet(const StoredLayout& layout, uint8_t key_properties, std::string_view owner,
                      const std::vector<LoadRecord>& records) {
  const SetId set_id = NewSetId();
  const SetKeys& keys = KeysFor(owner, set_id);
  SetContents set;
  Table table;
  table.seq = 1;
  table.layout = layout;
  table.count = static_cast<uint16_t>(records.size());
  set.mem = EncodeMemHeader(keys, set_id);
  set.mem.resize(kMemHeaderSize, 0);
  // Slots 0 and 1 hold the change marks, the first one's mark in slot 1.
  table.marker_slot = 0;
  set.mem.resize(MemoSlotOffset(2), 0);
  const uint32_t mark = MarkSlot(table, table.seq);
  const std::vector<uint8_t> sealed_mark = EncodeMark(keys, set_id, mark, table.seq);
  std::copy(sealed_mark.begin(), sealed_mark.end(), set.mem.begin() + MemoSlotOffset(mark));
  uint32_t slot = 2;
  for (size_t i = 0; i < records.size(); ++i) {
    TableEntry& e = table.entries[i];
    e.live = 1;
    e.key = records[i].initial;
    if (IsBlankMemo(records[i].memo)) continue;
    e.memo_slot = slot;
    e.memo_version = 1;
    std::vector<uint8_t> sealed =
        EncodeMemoSlot(keys, set_id, static_cast<uint32_t>(i + 1), slot, 1, records[i].memo);
    sealed.resize(kMemSlotSize, 0);
    set.mem.insert(set.mem.end(), sealed.begin(), sealed.end());
    ++slot;
  }
  set.dat = EncodeDatSlot(keys, set_id, 0, table);
  set.dat.resize(kDatFileSize, 0);
  KeyImage image;
  image.data_seq = 1;
  image.properties = key_properties;
  image.entries = KeyOrder(table);
  set.k01 = EncodeK01Slot(keys, set_id, 0, image);
  set.k01.resize(kK01FileSize, 0);
  return set;
}

}  // namespace

FileStatus WriteFileSet(FileSystem& fs, const FileNames& names, const StoredLayout& layout,
                        uint8_t key_properties, std::string_view owner,
                        const std::vector<LoadRecord>& records, bool overwrite, bool lock_held) {
  if (names.error != kNoFileError) return Refused(names.error, CodeText(names.error));
  if (FileStatus checked = CheckRecords(records, key_properties); !checked.ok()) return checked;
  // A replacement cut short is finished (or undone) first, so that the
  // set judged and replaced below is the one the program would open.
  if (FileStatus settled = SettleLeftovers(fs, names); !settled.ok()) {
    const std::string why =
        settled.code() == kFileAlreadyLocked
            ? BaseNameOf(names.data) + " is in use by another program"
            : "cannot finish the replacement of the set cut short: " + CodeText(settled.code());
    return Refused(settled.code(), why);
  }
  if (FileStatus checked = CheckTargets(fs, names, overwrite); !checked.ok()) return checked;
  int lock_handle = -1;
  if (!lock_held) {
    if (FileStatus locked = LockOldSet(fs, names, lock_handle); !locked.ok()) return locked;
  }

  if (FileStatus cipher = CipherReady(); !cipher.ok()) {
    if (lock_handle >= 0) fs.Close(lock_handle);
    return FileStatus::Fatal(kCriticalErrorAbort)
        .WithText("cannot encipher: " + CodeText(kCriticalErrorAbort));
  }
  const SetContents set = EncodeSet(layout, key_properties, owner, records);
  FileStatus written = ReplaceSetFiles(fs, names, set);
  if (lock_handle >= 0) fs.Close(lock_handle);
  return written;
}

namespace {

FileStatus WriteBibleSet(FileSystem& fs, const std::string& dir, std::string_view owner,
                         const std::vector<LoadRecord>& records, bool overwrite, bool lock_held) {
  const FileDeclaration& d = BibleDeclaration();
  return WriteFileSet(fs, BuildFileNames(dir, d.name, d.key.number), LayoutFor(d),
                      KeyPropertiesFor(d.key), owner, records, overwrite, lock_held);
}

}  // namespace

FileStatus WriteNewFileSet(FileSystem& fs, const std::string& dir, std::string_view owner,
                           const std::vector<LoadRecord>& records, bool overwrite) {
  return WriteBibleSet(fs, dir, owner, records, overwrite, false);
}

FileStatus ReplaceFileSet(FileSystem& fs, const std::string& dir, std::string_view owner,
                          const std::vector<LoadRecord>& records) {
  return WriteBibleSet(fs, dir, owner, records, true, false);
}

FileStatus ReplaceHeldFileSet(FileSystem& fs, const std::string& dir, std::string_view owner,
                              const std::vector<LoadRecord>& records) {
  return WriteBibleSet(fs, dir, owner, records, true, true);
}

FileStatus ReadAllRecords(FileSystem& fs, const std::string& dir, std::string_view owner,
                          std::vector<LoadRecord>& out) {
  out.clear();
  FileStatus read = ForEachRecord(fs, dir, owner, [&out](const LoadRecord& record) {
    out.push_back(record);
    return true;
  });
  if (!read.ok()) out.clear();
  return read;
}

}  // namespace tq
