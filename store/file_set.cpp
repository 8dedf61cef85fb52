#include "store/file_set.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_io.h"
#include "store/file_set_writer.h"
#include "store/keyed_store.h"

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

}  // namespace

std::string WriteFileSet(FileSystem& fs, const FileNames& names, const StoredLayout& layout,
                         uint8_t key_properties, std::string_view owner,
                         const std::vector<LoadRecord>& records, bool overwrite) {
  if (names.error != 0) return CodeText(names.error);
  if (records.size() > static_cast<size_t>(kMaxRecords)) return "too many records";
  for (size_t i = 0; i < records.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if ((key_properties & kKeyUnique) &&
          FoldKey(records[i].initial) == FoldKey(records[j].initial)) {
        return "duplicate " + KeyName(records[i].initial) + " (records " + std::to_string(j + 1) +
               " and " + std::to_string(i + 1) + ")";
      }
    }
  }
  const std::string* files[3] = {&names.memo, &names.key, &names.data};
  for (const std::string* path : files) {
    const int rc = fs.Exists(*path);
    if (rc != 0 && rc != ENOENT) return SystemText("cannot look at", *path, rc);
    if (rc != 0) continue;
    if (!overwrite) return BaseNameOf(*path) + " exists already";
    // Only a plain file is replaced: a rename over anything else would
    // fail half way through the set.
    int handle = -1;
    const int open_rc = fs.OpenReadOnly(*path, handle);
    if (open_rc != 0) return SystemText("cannot replace", *path, open_rc);
    fs.Close(handle);
  }
  // A set in use by the program is never replaced under it.
  int lock_handle = -1;
  if (fs.OpenReadOnly(names.data, lock_handle) == 0) {
    const int rc = fs.Lock(lock_handle);
    if (rc != 0) {
      fs.Close(lock_handle);
      return BaseNameOf(names.data) + " is in use by another program";
    }
  }

  const SetId set_id = NewSetId();
  const SetKeys& keys = KeysFor(owner, set_id);
  Table table;
  table.seq = 1;
  table.layout = layout;
  table.count = static_cast<uint16_t>(records.size());
  std::vector<uint8_t> mem = EncodeMemHeader(keys, set_id);
  mem.resize(kMemHeaderSize, 0);
  uint32_t slot = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    TableEntry& e = table.entries[i];
    e.live = 1;
    e.key = records[i].initial;
    if (IsBlankMemo(records[i].memo)) continue;
    e.memo_slot = slot;
    e.memo_version = 1;
    std::vector<uint8_t> sealed = EncodeMemoSlot(keys, set_id, static_cast<uint32_t>(i + 1), slot,
                                                 1, records[i].memo);
    sealed.resize(kMemSlotSize, 0);
    mem.insert(mem.end(), sealed.begin(), sealed.end());
    ++slot;
  }
  // Each file's first slot, the rest zeros.
  std::vector<uint8_t> dat = EncodeDatSlot(keys, set_id, 0, table);
  dat.resize(kDatFileSize, 0);
  KeyImage image;
  image.data_seq = 1;
  image.properties = key_properties;
  image.entries = KeyOrder(table);
  std::vector<uint8_t> k01 = EncodeK01Slot(keys, set_id, 0, image);
  k01.resize(kK01FileSize, 0);

  const std::vector<uint8_t>* contents[3] = {&mem, &k01, &dat};
  std::string error;
  int written = 0;
  for (int f = 0; f < 3 && error.empty(); ++f) {
    const std::string temp = *files[f] + ".tmp";
    int handle = -1;
    int rc = fs.CreateTemp(temp, handle);
    if (rc != 0) {
      error = SystemText("cannot create", temp, rc);
      break;
    }
    ++written;
    rc = fs.Write(handle, 0, *contents[f]);
    if (rc == 0) rc = fs.Sync(handle);
    fs.Close(handle);
    if (rc != 0) error = SystemText("cannot write", temp, rc);
  }
  if (!error.empty()) {
    for (int f = 0; f < written; ++f) fs.Unlink(*files[f] + ".tmp");
    if (lock_handle >= 0) fs.Close(lock_handle);
    return error;
  }
  // The data file goes last: until it is renamed, an old set still opens
  // as it was or is refused as a mixed set (its memo file does not match).
  for (const std::string* path : files) {
    const int rc = fs.Rename(*path + ".tmp", *path);
    if (rc != 0) {
      error = SystemText("cannot rename", *path + ".tmp", rc);
      break;
    }
  }
  if (error.empty()) {
    const int rc = fs.SyncDir(DirectoryOf(names.data));
    if (rc != 0) error = SystemText("cannot sync the directory of", names.data, rc);
  }
  if (lock_handle >= 0) fs.Close(lock_handle);
  return error;
}

std::string WriteNewFileSet(FileSystem& fs, const std::string& dir, std::string_view owner,
                            const std::vector<LoadRecord>& records, bool overwrite) {
  const FileDeclaration& d = BibleDeclaration();
  try {
    return WriteFileSet(fs, BuildFileNames(dir, d.name, d.key.number), LayoutFor(d),
                        KeyPropertiesFor(d.key), owner, records, overwrite);
  } catch (const FatalFileError& e) {
    return "cannot encipher: " + CodeText(e.code);
  }
}

std::string ReadAllRecords(FileSystem& fs, const std::string& dir, std::string_view owner,
                           std::vector<LoadRecord>& out, bool* in_use) {
  out.clear();
  if (in_use != nullptr) *in_use = false;
  try {
    KeyedStore store(fs, dir, BibleDeclaration(), std::string(owner));
    int code = store.Open();
    if (code == 46) code = store.OpenWithoutKey();  // the order comes from the table anyway
    if (code == 32 && in_use != nullptr) *in_use = true;
    if (code != 0 && code != 67) return "cannot open " + store.FileName() + ": " + CodeText(code);
    LoadRecord record{};
    store.SetToStart();
    while (store.Next(RecordView{record.initial, record.memo}) == 0) out.push_back(record);
    return "";
  } catch (const FatalFileError& e) {
    out.clear();
    return e.heading + " " + e.file + ": " + CodeText(e.code);
  }
}

}  // namespace tq
