#include "store/keyed_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "files/device_error.h"
#include "files/file_io.h"
#include "store/file_set_writer.h"
#include "store/set_findings.h"
#include "store/set_replace.h"

namespace tq {
namespace {

constexpr size_t kFileNameLimit = 99;
// The lowest memo slot that neither table uses is always below this: the
// two tables refer to at most 2 * kMaxRecords slots, and the change marks
// take two.
constexpr uint32_t kMemoSearchLimit = 2 * kMaxRecords + 3;

// The status with the sentence that names the file and the cause.
FileStatus Because(FileStatus status, const std::string& path, const std::string& why) {
  return std::move(status).WithText(BaseNameOf(path) + ": " + why);
}

// A failed step of the open that said nothing of its own: the file it was
// at, and the system's error or the code.
FileStatus Named(FileStatus status, const std::string& path) {
  if (status.ok() || !status.text().empty()) return status;
  const std::string why =
      status.error() != 0
          ? std::string("cannot be read: ") + std::strerror(status.error())
          : std::string(status.code_text()) + " (" + std::to_string(status.code()) + ")";
  return Because(std::move(status), path, why);
}

bool Refers(const Table& t, uint32_t slot) {
  if (t.marker_slot != kNoMemo && (slot == t.marker_slot || slot == t.marker_slot + 1)) {
    return true;
  }
  for (int i = 0; i < t.count; ++i) {
    if (t.entries[i].live && t.entries[i].memo_slot == slot) return true;
  }
  return false;
}

}  // namespace

// LoadData compares this with the layout stored in the data file, so a change to any of these
// declared values makes existing files refuse to open with kInvalidRecordDeclaration.
StoredLayout LayoutFor(const FileDeclaration& d) {
  StoredLayout layout;
  layout.record_length = static_cast<uint16_t>(d.record_length);
  layout.fields = static_cast<uint16_t>(d.fields);
  layout.memo_length = static_cast<uint32_t>(d.memo_length);
  layout.flags = static_cast<uint8_t>((d.enciphered ? kLayoutEnciphered : 0) |
                                      (d.memo_length > 0 ? kLayoutMemo : 0) |
                                      (d.reuse_deleted ? kLayoutReuse : 0));
  layout.keys = 1;
  return layout;
}

// These bits are stored in the key file and must match exactly when it is read back; ReadKeyFile
// refuses the file otherwise.
uint8_t KeyPropertiesFor(const KeyDeclaration& k) {
  return static_cast<uint8_t>((k.unique ? kKeyUnique : 0) | (k.case_blind ? kKeyCaseBlind : 0) |
                              (k.blanks_included ? kKeyBlanks : 0));
}

KeyedStore::KeyedStore(FileSystem& fs, std::string dir, const FileDeclaration& declaration,
                       std::string owner)
    : fs_(fs), dir_(std::move(dir)), declaration_(declaration), owner_(std::move(owner)) {}

KeyedStore::~KeyedStore() { Close(); }

// open_ is set near the end of OpenFiles, so a failure while opening is reported under the short
// declared name, a later one under the full path.
std::string KeyedStore::FileName() const { return open_ ? full_name_ : declaration_.name; }

// Does not return. Callers rely on this: the code after a Fatal call takes it that the failed step
// succeeded.
void KeyedStore::Fatal(const char* heading, int code, int os_error) {
  throw FatalFileError(heading, code, os_error, FileName());
}

void KeyedStore::Fatal(const char* heading, const FileStatus& status) {
  Fatal(heading, status.code(), status.error());
}

void KeyedStore::CheckOpen(const char* heading) {
  if (!open_) Fatal(heading, kFileNotOpen, 0);
}

FileStatus KeyedStore::ReadExact(int handle, uint64_t offset, std::span<uint8_t> out, size_t& got) {
  const Outcome read = fs_.Read(handle, offset, out, got);
  return read.ok() ? FileStatus() : FileStatus::System(read);
}

FileStatus KeyedStore::WriteDurably(int handle, uint64_t offset, std::span<const uint8_t> data,
                                    const std::string& path) {
  for (;;) {
    // The write offers its own faults to the device prompt already.
    if (const Outcome written = fs_.Write(handle, offset, data); !written.ok()) {
      return FileStatus::System(written);
    }
    const Outcome synced = fs_.Sync(handle);
    if (synced.ok()) return FileStatus();
    // A failed sync may have dropped the pages it could not write: a retry
    // writes the whole block again before it syncs, never a bare second
    // sync, which would report them as written.
    const int rc = synced.error();
    if (IsDeviceFault(rc) && fs_.AskDevice(BaseNameOf(path), rc) == DeviceAnswer::kRetry) continue;
    return FileStatus::System(synced);
  }
}

void KeyedStore::Close() {
  // The data file carries the lock and is closed last, so no other program can take the set while
  // its memo or key file is still open here.
  for (int* handle : {&k01_, &mem_, &dat_}) {
    if (*handle >= 0) fs_.Close(*handle);
    *handle = -1;
  }
  // broken_ is not reset here: after a failed change, closing and opening the same object again
  // does not make it writable.
  open_ = false;
  read_only_ = false;
  other_.reset();
  order_.clear();
  current_ = 0;
  next_ = 0;
  prev_ = -1;
  eof_ = bof_ = false;
  k01_slot_ = -1;
}

// ---- Opening ---------------------------------------------------------

FileStatus KeyedStore::Open() {
  // A fatal status closes the files and is thrown. Any other is returned, and one that is not ok()
  // may still mean an open store: kFileOpenedReadOnly comes back with everything loaded and ready
  // for reading.
  FileStatus status = OpenFiles(KeyFileMode::kRequire);
  if (status.fatal()) {
    Close();
    Fatal("ERROR IN OPEN", status);
  }
  return status;
}

FileStatus KeyedStore::OpenWithoutKey() {
  // Reading works without the key file because the order is computed from the table. k01_ stays
  // -1, so changes are refused until RebuildKey has supplied a key file.
  FileStatus status = OpenFiles(KeyFileMode::kIgnore);
  if (status.fatal()) {
    Close();
    Fatal("ERROR IN OPEN", status);
  }
  return status;
}

FileStatus KeyedStore::OpenFiles(KeyFileMode mode) {
  if (open_) return FileStatus::ReportedBack(kFileAlreadyOpen);
  FileStatus status = OpenSteps(mode);
  failure_ = status.ok() ? "" : status.text();
  return status;
}

FileStatus KeyedStore::OpenSteps(KeyFileMode mode) {
  names_ = BuildFileNames(dir_, declaration_.name, declaration_.key.number);
  if (names_.error != kNoFileError) return FileStatus::ReportedBack(names_.error);
  // A replacement of the whole set cut short is finished or undone before
  // anything is read: the set opens as the old one or the new one.
  if (FileStatus settled = SettleLeftovers(fs_, names_); !settled.ok()) return settled;

  read_only_ = false;
  int rc = fs_.OpenReadWrite(names_.data, dat_).error();
  if (rc == ENOENT || rc == ENOTDIR) {
    return Because(FileStatus::ReportedBack(CodeForErrno(rc)), names_.data, CannotOpenText(rc));
  }
  if (rc != 0) {
    const int rc2 = fs_.OpenReadOnly(names_.data, dat_).error();
    if (rc2 != 0) {
      dat_ = -1;
      return Because(FileStatus::ReportedBack(CodeForErrno(rc2)), names_.data, CannotOpenText(rc2));
    }
    read_only_ = true;
  }
  // Exclusive use for the whole run: a second copy of the program on the
  // same files would overwrite the first one's memo slots.
  rc = fs_.Lock(dat_).error();
  if (rc != 0) {
    Close();
    return Because(FileStatus::ReportedBack(CodeForErrno(rc)), names_.data,
                   rc == EWOULDBLOCK ? "in use by another program"
                                     : std::string("cannot be locked: ") + std::strerror(rc));
  }
  full_name_ = fs_.FullPath(names_.data);
  if (full_name_.size() > kFileNameLimit) full_name_.resize(kFileNameLimit);

  FileStatus loaded = Named(LoadData(), names_.data);
  if (loaded.ok()) loaded = Named(LoadMemo(), names_.memo);
  if (loaded.ok() && mode == KeyFileMode::kRequire) loaded = Named(LoadKey(), names_.key);
  // A fatal failure leaves the closing to the operation that raises it.
  if (loaded.fatal()) return loaded;
  if (!loaded.ok()) {
    Close();
    return loaded;
  }
  order_ = KeyOrder(table_);
  open_ = true;
  current_ = 0;
  SetToStart();
  return read_only_ ? FileStatus::ReportedBack(kFileOpenedReadOnly) : FileStatus();
}

FileStatus KeyedStore::LoadData() {
  if (FileStatus cipher = CipherReady(); !cipher.ok()) return cipher;
  uint64_t size = 0;
  if (const Outcome sized = fs_.Size(dat_, size); !sized.ok()) return FileStatus::System(sized);
  if (size != kDatFileSize) return FileStatus::Fatal(kInvalidDataFile);
  std::vector<uint8_t> bytes(kDatFileSize);
  size_t got = 0;
  if (FileStatus read = ReadExact(dat_, 0, bytes, got); !read.ok()) return read;
  if (got != kDatFileSize) return FileStatus::Fatal(kInvalidDataFile);

  Table tables[2];
  SetId ids[2];
  SlotStatus status[2];
  for (int s = 0; s < 2; ++s) {
    status[s] = DecodeDatSlot(
        owner_, std::span<const uint8_t>(bytes).subspan(s * kDatSlotSize, kDatSlotSize), s,
        tables[s], ids[s]);
  }
  const bool ok0 = status[0] == SlotStatus::kOk;
  const bool ok1 = status[1] == SlotStatus::kOk;
  if (!ok0 && !ok1) {
    bool damaged = false, foreign = false;
    for (SlotStatus st : status) {
      damaged = damaged || st == SlotStatus::kBadTag || st == SlotStatus::kBadContent;
      foreign = foreign || st == SlotStatus::kWrongOwner || st == SlotStatus::kBadFormat;
    }
    // Another owner or format: not ours to read.
    if (foreign && !damaged) return FileStatus::ReportedBack(kDataFileDoesNotMatchProgram);
    return FileStatus::Fatal(kInvalidDataFile);
  }
  int current = ok0 ? 0 : 1;
  if (ok0 && ok1) {
    if (ids[0] != ids[1] || tables[0].seq == tables[1].seq) {
      return FileStatus::Fatal(kInvalidDataFile);
    }
    current = tables[0].seq > tables[1].seq ? 0 : 1;
    other_ = tables[1 - current];
  } else {
    other_.reset();
  }
  table_ = tables[current];
  // A commit number that cannot advance would make every later change
  // lose against this table at the next start: damage, never a wrap.
  if (table_.seq >= kLastSeq) return FileStatus::Fatal(kInvalidDataFile);
  dat_slot_ = current;
  set_id_ = ids[current];
  if (!(table_.layout == LayoutFor(declaration_))) {
    return FileStatus::Fatal(kInvalidRecordDeclaration);
  }
  return FileStatus();
}

FileStatus KeyedStore::LoadMemo() {
  const int rc =
      (read_only_ ? fs_.OpenReadOnly(names_.memo, mem_) : fs_.OpenReadWrite(names_.memo, mem_))
          .error();
  if (rc != 0) {
    mem_ = -1;
    return Because(FileStatus::ReportedBack(rc == ENOENT ? kMemoFileNotFound : CodeForErrno(rc)),
                   names_.memo, CannotOpenText(rc));
  }
  uint64_t size = 0;
  if (const Outcome sized = fs_.Size(mem_, size); !sized.ok()) return FileStatus::System(sized);
  if (size < kMemHeaderSize) {
    return Because(FileStatus::ReportedBack(kInvalidMemoFile), names_.memo,
                   "too short for its header (cut off, or not a memo file)");
  }
  std::vector<uint8_t> header(kMemHeaderBytes);
  size_t got = 0;
  if (FileStatus read = ReadExact(mem_, 0, header, got); !read.ok()) return read;
  if (got != header.size() || !DecodeMemHeader(KeysFor(owner_, set_id_), set_id_, header)) {
    return FileStatus::ReportedBack(kInvalidMemoFile);
  }
  // A memo file of another time than the data file: behind it (an older
  // copy), or ahead of it by more than the one change a save cut short
  // before its commit point leaves. Either is a mixed set, refused; this
  // comes first, as it says the most.
  if (table_.marker_slot != kNoMemo) {
    std::optional<uint64_t> newest;
    if (FileStatus read = ReadNewestMark(table_, newest); !read.ok()) return read;
    if (!newest) {
      return Because(FileStatus::ReportedBack(kInvalidMemoFile), names_.memo,
                     "its change marks are damaged or missing");
    }
    if (!MarksAcceptable(*newest, table_.seq)) {
      return FileStatus::ReportedBack(kInvalidMemoFile)
          .WithText(MarkFinding(names_, *newest, table_.seq));
    }
  }
  const uint64_t slots = (size - kMemHeaderSize + kMemSlotSize - 1) / kMemSlotSize;
  memo_slots_ = static_cast<uint32_t>(std::min<uint64_t>(slots, kNoMemo - 1));
  // Every memo the table refers to must lie within the file. Its tag is
  // checked each time it is read (decrypting every memo here would cost
  // several times the reading of the files), so a damaged text is refused
  // when it is read and never reaches the buffer.
  for (int i = 0; i < table_.count; ++i) {
    const TableEntry& e = table_.entries[i];
    if (!e.live || e.memo_slot == kNoMemo) continue;
    if (e.memo_slot >= memo_slots_ || MemoSlotOffset(e.memo_slot) + kMemoSlotBytes > size) {
      return Because(FileStatus::ReportedBack(kInvalidMemoFile), names_.memo,
                     "record " + std::to_string(i + 1) +
                         ": its memo slot is beyond the end of the file (cut off?)");
    }
  }
  return FileStatus();
}

FileStatus KeyedStore::LoadKey() {
  const int rc =
      (read_only_ ? fs_.OpenReadOnly(names_.key, k01_) : fs_.OpenReadWrite(names_.key, k01_))
          .error();
  if (rc != 0) {
    k01_ = -1;
    return Because(
        FileStatus::ReportedBack(rc == ENOENT ? kKeyFileMustBeRebuilt : CodeForErrno(rc)),
        names_.key, CannotOpenText(rc));
  }
  KeyImage image;
  int slot = -1;
  if (FileStatus read = ReadKeyFile(k01_, image, slot); !read.ok()) return read;
  // One commit behind is what a crash between the data file's sync and the
  // key file's leaves: the key file is rebuilt. Further behind, it is an
  // older copy put in its place, and reported as not valid.
  if (image.data_seq < table_.seq && image.data_seq + 1 == table_.seq) {
    return FileStatus::ReportedBack(kKeyFileMustBeRebuilt);
  }
  if (image.data_seq < table_.seq) {
    return Because(FileStatus::ReportedBack(kInvalidKeyFile), names_.key,
                   KeyBehindText(table_.seq - image.data_seq));
  }
  // Ahead of the data file: the data went back.
  if (image.data_seq > table_.seq) return FileStatus::Fatal(kKeyAndFileMismatch);
  if (image.entries != KeyOrder(table_)) return FileStatus::Fatal(kKeyAndFileMismatch);
  k01_slot_ = slot;
  k01_seq_ = image.data_seq;
  return FileStatus();
}

FileStatus KeyedStore::ReadKeyFile(int handle, KeyImage& image, int& slot) {
  const FileStatus invalid = FileStatus::ReportedBack(kInvalidKeyFile);
  uint64_t size = 0;
  if (const Outcome sized = fs_.Size(handle, size); !sized.ok()) return FileStatus::System(sized);
  if (size != kK01FileSize) return invalid;
  std::vector<uint8_t> bytes(kK01FileSize);
  size_t got = 0;
  if (FileStatus read = ReadExact(handle, 0, bytes, got); !read.ok()) return read;
  if (got != kK01FileSize) return invalid;
  const SetKeys& keys = KeysFor(owner_, set_id_);
  KeyImage images[2];
  bool ok[2];
  for (int s = 0; s < 2; ++s) {
    ok[s] = DecodeK01Slot(keys, set_id_,
                          std::span<const uint8_t>(bytes).subspan(s * kK01SlotSize, kK01SlotSize),
                          s, images[s]) == SlotStatus::kOk;
  }
  if (!ok[0] && !ok[1]) return invalid;
  if (ok[0] && ok[1] && images[0].data_seq == images[1].data_seq) return invalid;
  slot = (ok[0] && (!ok[1] || images[0].data_seq > images[1].data_seq)) ? 0 : 1;
  image = std::move(images[slot]);
  if (image.properties != KeyPropertiesFor(declaration_.key) ||
      image.fold_table != kFoldTableAtoZ || image.key_number != declaration_.key.number) {
    return FileStatus::Fatal(kInvalidKeyDeclaration);
  }
  return FileStatus();
}

// ---- Key rebuild -----------------------------------------------------

FileStatus KeyedStore::RebuildKey() {
  // Works on a closed store as well as on one opened without its key file. A fatal outcome marks
  // the store broken before the exception leaves.
  FileStatus status = BringKeyFileUpToDate();
  if (status.fatal()) {
    broken_ = true;
    Fatal("ERROR IN BUILD", status);
  }
  return status;
}

// Opens the data and memo files if they are not open yet, then makes the
// key file hold the table's key order.
FileStatus KeyedStore::BringKeyFileUpToDate() {
  if (!open_) {
    FileStatus opened = OpenFiles(KeyFileMode::kIgnore);
    if (!opened.ok() && opened.code() != kFileOpenedReadOnly) return opened;
  }
  // Open, but nothing may be written.
  if (read_only_) return FileStatus::ReportedBack(kFileOpenedReadOnly);
  if (broken_) return FileStatus::Fatal(kFileNotOpen);
  if (declaration_.key.unique && !KeysUnique(order_)) {
    Close();
    return FileStatus::ReportedBack(kCreatesDuplicateKey);
  }
  const KeyImage image = KeyImageFor(table_);
  // A key file that authenticates but is behind is brought up to date in
  // its other slot; a missing or damaged one is written anew beside it
  // and renamed into place.
  int handle = k01_;
  k01_ = -1;
  if (handle < 0) {
    if (!fs_.OpenReadWrite(names_.key, handle).ok()) handle = -1;
  }
  if (handle >= 0) {
    KeyImage old;
    int slot = -1;
    const FileStatus read = ReadKeyFile(handle, old, slot);
    // A key file of another key declaration is replaced like a damaged one.
    if (read.fatal() && read.code() != kInvalidKeyDeclaration) return read;
    if (read.ok() && old.data_seq > table_.seq) {
      fs_.Close(handle);
      return FileStatus::Fatal(kKeyAndFileMismatch);
    }
    if (read.ok() && old.data_seq == table_.seq && old.entries == image.entries) {
      k01_ = handle;
      k01_slot_ = slot;
      k01_seq_ = old.data_seq;
      return FileStatus();
    }
    if (read.ok()) {
      k01_ = handle;
      const int target = 1 - slot;
      FileStatus written =
          WriteDurably(k01_, target * kK01SlotSize,
                       EncodeK01Slot(KeysFor(owner_, set_id_), set_id_, target, image), names_.key);
      if (!written.ok()) return written;
      k01_slot_ = target;
      k01_seq_ = image.data_seq;
      return FileStatus();
    }
    fs_.Close(handle);
  }
  return WriteKeyFileAnew(image);
}

FileStatus KeyedStore::WriteKeyFileAnew(const KeyImage& image) {
  const std::string temp = names_.key + ".tmp";
  int handle = -1;
  if (const Outcome created = fs_.CreateTemp(temp, handle); !created.ok()) {
    return FileStatus::System(created);
  }
  std::vector<uint8_t> bytes = EncodeK01Slot(KeysFor(owner_, set_id_), set_id_, 0, image);
  bytes.resize(kK01FileSize, 0);  // the second slot empty
  // Nothing half written stays behind.
  const auto discard = [&] {
    fs_.Close(handle);
    (void)fs_.Unlink(temp);  // one left behind goes with the next CreateTemp
  };
  FileStatus placed;
  try {
    placed = WriteDurably(handle, 0, bytes, names_.key);
    if (placed.ok()) {
      if (const Outcome renamed = fs_.Rename(temp, names_.key); !renamed.ok()) {
        placed = FileStatus::System(renamed);
      }
    }
  } catch (const DeviceEnd&) {
    // Ending the program at the device prompt leaves through here.
    discard();
    throw;
  }
  if (!placed.ok()) {
    discard();
    return placed;
  }
  k01_ = handle;  // the descriptor now names the key file itself
  if (const Outcome synced = fs_.SyncDir(DirectoryOf(names_.key)); !synced.ok()) {
    return FileStatus::System(synced);
  }
  k01_slot_ = 0;
  k01_seq_ = image.data_seq;
  return FileStatus();
}

// data_seq ties the image to one commit of the table; LoadKey depends on it to tell a current key
// file from one left behind.
KeyImage KeyedStore::KeyImageFor(const Table& table) const {
  KeyImage image;
  image.data_seq = table.seq;
  image.key_number = static_cast<uint8_t>(declaration_.key.number);
  image.properties = KeyPropertiesFor(declaration_.key);
  image.fold_table = kFoldTableAtoZ;
  image.entries = KeyOrder(table);
  return image;
}

FileStatus KeyedStore::Create() {
  const FileNames names = BuildFileNames(dir_, declaration_.name, declaration_.key.number);
  if (names.error != kNoFileError) return FileStatus::ReportedBack(names.error);
  // Nothing is touched.
  if (!declaration_.may_create) return FileStatus::ReportedBack(kNoCreateAttribute);
  if (open_) return FileStatus::ReportedBack(kFileAlreadyOpen);
  // No records are passed, so the new table is empty. Overwrite is on: an existing set is replaced
  // unless another program holds its lock.
  const FileStatus written = WriteFileSet(fs_, names, LayoutFor(declaration_),
                                          KeyPropertiesFor(declaration_.key), owner_, {}, true);
  if (!written.ok()) Fatal("ERROR IN CREATE", kUnknownDosError, 0);
  return Open();
}

// ---- Reading ---------------------------------------------------------

FileStatus KeyedStore::ReadMemo(uint32_t record, std::span<uint8_t, kMemoLength> memo) {
  // Record numbers start at 1 and entries at 0. The caller must pass a record from order_ or one
  // checked as Get does, since there is no range check here.
  const TableEntry& e = table_.entries[record - 1];
  // A blank memo has no slot on disk, as Commit arranges, and is given back as spaces.
  if (e.memo_slot == kNoMemo) {
    std::fill(memo.begin(), memo.end(), ' ');
    return FileStatus();
  }
  if (e.memo_slot >= memo_slots_) return FileStatus::Fatal(kInvalidMemoFile);
  // One buffer for every read: a listing reads each memo in turn.
  sealed_.resize(kMemoSlotBytes);
  const std::span<uint8_t> sealed(sealed_);
  size_t got = 0;
  if (FileStatus read = ReadExact(mem_, MemoSlotOffset(e.memo_slot), sealed, got); !read.ok()) {
    return read;
  }
  // Record, slot and version are the values the text was sealed with in Commit, taken here from
  // the table and not from the memo file.
  if (got != sealed.size() || !DecodeMemoSlot(KeysFor(owner_, set_id_), set_id_, record,
                                              e.memo_slot, e.memo_version, sealed, memo)) {
    return FileStatus::Fatal(kInvalidMemoFile);
  }
  return FileStatus();
}

FileStatus KeyedStore::ReadInto(uint32_t record, RecordView buffer) {
  // Into scratch first: the buffer stays as it was if the memo fails.
  std::array<uint8_t, kMemoLength> scratch;
  if (FileStatus read = ReadMemo(record, scratch); !read.ok()) return read;
  std::copy(scratch.begin(), scratch.end(), buffer.memo.begin());
  buffer.initial = table_.entries[record - 1].key;
  return FileStatus();
}

// Sets both directions at once: with 3 records next_ is 0 and prev_ is 2, so Next gives the first
// record and Previous the last.
void KeyedStore::SetToStart() {
  CheckOpen("ERROR IN SET");
  next_ = 0;
  prev_ = static_cast<long>(order_.size()) - 1;
  eof_ = bof_ = false;
}

void KeyedStore::SetToKey(uint8_t key, uint32_t record) {
  CheckOpen("ERROR IN SET");
  // The probe is folded in the same way as the entries of order_. Record numbers start at 1, so
  // record 0 comes before every entry with that key.
  const KeyEntry probe{declaration_.key.case_blind ? FoldKey(key) : key, record};
  const auto it = std::lower_bound(order_.begin(), order_.end(), probe, KeyBefore);
  const long i = it - order_.begin();
  next_ = i;
  // With the order A/2, C/1, D/3, asking for C and record 0 gives next_ 1 and prev_ 0. Asking for
  // C and record 1 is an exact hit: both become 1, and either direction reads that record.
  prev_ = (record != 0 && it != order_.end() && *it == probe) ? i : i - 1;
  eof_ = bof_ = false;
}

FileStatus KeyedStore::Next(RecordView buffer) { return StepForwards(&buffer, nullptr); }
FileStatus KeyedStore::NextKey(uint8_t& key) { return StepForwards(nullptr, &key); }
FileStatus KeyedStore::Previous(RecordView buffer) { return StepBackwards(&buffer, nullptr); }
FileStatus KeyedStore::PreviousKey(uint8_t& key) { return StepBackwards(nullptr, &key); }

FileStatus KeyedStore::StepForwards(RecordView* buffer, uint8_t* key) {
  CheckOpen("ERROR IN NEXT");
  const long size = static_cast<long>(order_.size());
  if (next_ < 0) next_ = 0;
  if (next_ >= size) {
    eof_ = true;
    current_ = 0;
    return FileStatus::ReportedBack(kRecordNotAvailable);
  }
  const uint32_t record = order_[next_].record;
  if (!buffer) {
    *key = table_.entries[record - 1].key;
  } else if (FileStatus read = ReadInto(record, *buffer); !read.ok()) {
    Fatal("ERROR IN NEXT", read);
  }
  current_ = record;
  prev_ = next_ - 1;
  ++next_;
  eof_ = next_ >= size;
  return FileStatus();
}

FileStatus KeyedStore::StepBackwards(RecordView* buffer, uint8_t* key) {
  CheckOpen("ERROR IN PREVIOUS");
  const long size = static_cast<long>(order_.size());
  if (prev_ >= size) prev_ = size - 1;
  if (prev_ < 0) {
    bof_ = true;
    current_ = 0;
    return FileStatus::ReportedBack(kRecordNotAvailable);
  }
  const uint32_t record = order_[prev_].record;
  if (!buffer) {
    *key = table_.entries[record - 1].key;
  } else if (FileStatus read = ReadInto(record, *buffer); !read.ok()) {
    Fatal("ERROR IN PREVIOUS", read);
  }
  current_ = record;
  next_ = prev_ + 1;
  --prev_;
  bof_ = prev_ < 0;
  return FileStatus();
}

bool KeyedStore::Eof() {
  CheckOpen("ERROR IN EOF");
  // An empty file is at its end and its beginning at once, even right after SetToStart has cleared
  // both flags.
  return order_.empty() || eof_;
}

bool KeyedStore::Bof() {
  CheckOpen("ERROR IN BOF");
  return order_.empty() || bof_;
}

// Reads by record number and leaves next_ and prev_ alone, so a walk in key order goes on from
// where it was. A failed lookup clears current_, and Put or Delete then find no record to act on.
FileStatus KeyedStore::Get(uint32_t record, RecordView buffer) {
  CheckOpen("ERROR FROM GET");
  if (record == 0 || record > table_.count || !table_.entries[record - 1].live) {
    current_ = 0;
    return FileStatus::ReportedBack(kRecordNotFound);
  }
  if (FileStatus read = ReadInto(record, buffer); !read.ok()) Fatal("ERROR FROM GET", read);
  current_ = record;
  return FileStatus();
}

void KeyedStore::Skip(int n) {
  CheckOpen("ERROR IN SKIP");
  const long size = static_cast<long>(order_.size());
  // Both positions move by n and stop at the ends. With 5 records and a large n, next_ becomes 5
  // and prev_ 4: Next reports the end and Previous reads the last record. No record is read, and
  // current_ stays.
  next_ = std::clamp<long>(next_ + n, 0, size);
  prev_ = std::clamp<long>(prev_ + n, -1, size - 1);
}

// ---- Changing --------------------------------------------------------

void KeyedStore::CheckWritable(const char* heading) {
  // These conditions are raised, not returned, so Add, Put and Delete go on only with an open,
  // writable store that has its key file.
  CheckOpen(heading);
  if (read_only_) Fatal(heading, kAccessDenied, 0);
  if (broken_) Fatal(heading, kFileNotOpen, 0);
  if (k01_ < 0) Fatal(heading, kKeyFileMustBeRebuilt, 0);  // opened without its key file
}

// except lets Put keep a record's own key; Add passes 0, which is no record's number. With a
// case-blind key, "a" counts as held when "A" is.
bool KeyedStore::KeyHeld(uint8_t key, uint32_t except) const {
  if (!declaration_.key.unique) return false;
  const uint8_t folded = declaration_.key.case_blind ? FoldKey(key) : key;
  for (const KeyEntry& e : order_) {
    if (e.folded == folded && e.record != except) return true;
  }
  return false;
}

// Sets the positions on either side of the record, as if it had just been read. Needed after a
// commit because a new or changed key can shift the places in order_.
void KeyedStore::PositionAt(uint32_t record) {
  const long size = static_cast<long>(order_.size());
  for (long i = 0; i < size; ++i) {
    if (order_[i].record == record) {
      next_ = i + 1;
      prev_ = i - 1;
      eof_ = next_ >= size;
      bof_ = prev_ < 0;
      return;
    }
  }
}

uint32_t KeyedStore::FreeMemoSlot() const {
  // A slot past the end of the file is free too: writing it extends the
  // file.
  for (uint32_t s = 0; s < kMemoSearchLimit; ++s) {
    if (!Refers(table_, s) && !(other_ && Refers(*other_, s))) return s;
  }
  return kNoMemo;
}

FileStatus KeyedStore::ReadNewestMark(const Table& table, std::optional<uint64_t>& newest) {
  std::vector<uint8_t> marks[2];
  for (uint32_t k = 0; k < 2; ++k) {
    marks[k].resize(kMarkBytes);
    size_t got = 0;
    if (FileStatus read = ReadExact(mem_, MemoSlotOffset(table.marker_slot + k), marks[k], got);
        !read.ok()) {
      return read;
    }
    marks[k].resize(got);
  }
  newest = NewestMark(KeysFor(owner_, set_id_), set_id_, table, marks[0], marks[1]);
  return FileStatus();
}

FileStatus KeyedStore::Commit(Table next, uint32_t record, const uint8_t* memo) {
  const SetKeys& keys = KeysFor(owner_, set_id_);
  // A table at the last number would be refused at the next start: the
  // change is not made rather than reported stored and lost.
  if (table_.seq + 1 >= kLastSeq) return FileStatus::Fatal(kInvalidDataFile);
  next.seq = table_.seq + 1;
  if (memo != nullptr) {
    TableEntry& e = next.entries[record - 1];
    const auto text = std::span<const uint8_t, kMemoLength>(memo, kMemoLength);
    if (IsBlankMemo(text)) {
      e.memo_slot = kNoMemo;
      e.memo_version = 0;
    } else {
      const uint32_t slot = FreeMemoSlot();
      if (slot == kNoMemo) return FileStatus::Fatal(kInvalidMemoFile);
      e.memo_slot = slot;
      e.memo_version = next.seq;
      // The new text goes where no committed state looks, and is durable
      // before any table refers to it.
      FileStatus written =
          WriteDurably(mem_, MemoSlotOffset(slot),
                       EncodeMemoSlot(keys, set_id_, record, slot, next.seq, text), names_.memo);
      if (!written.ok()) return written;
      memo_slots_ = std::max(memo_slots_, slot + 1);
    }
  }
  // The memo file's change mark, durable before the table: a memo file
  // that has taken part in later changes than its data file shows. A set
  // written before there were marks gets its two mark slots now.
  if (next.marker_slot == kNoMemo) {
    const auto used = [&](uint32_t slot) {
      return Refers(table_, slot) || (other_ && Refers(*other_, slot)) || Refers(next, slot);
    };
    // At the end of the file, past every slot a table may refer to.
    uint32_t slot = memo_slots_;
    while (slot < memo_slots_ + kMemoSearchLimit && (used(slot) || used(slot + 1))) ++slot;
    next.marker_slot = slot;
  }
  const uint32_t mark = MarkSlot(next, next.seq);
  if (FileStatus marked = WriteDurably(mem_, MemoSlotOffset(mark),
                                       EncodeMark(keys, set_id_, mark, next.seq), names_.memo);
      !marked.ok()) {
    return marked;
  }
  memo_slots_ = std::max(memo_slots_, mark + 1);
  const int target = 1 - dat_slot_;
  // The commit point.
  FileStatus committed = WriteDurably(dat_, target * kDatSlotSize,
                                      EncodeDatSlot(keys, set_id_, target, next), names_.data);
  if (!committed.ok()) return committed;
  other_ = table_;
  table_ = next;
  dat_slot_ = target;
  order_ = KeyOrder(table_);

  const int key_target = k01_slot_ == 0 ? 1 : 0;
  FileStatus keyed =
      WriteDurably(k01_, key_target * kK01SlotSize,
                   EncodeK01Slot(keys, set_id_, key_target, KeyImageFor(table_)), names_.key);
  if (!keyed.ok()) return keyed;
  k01_slot_ = key_target;
  k01_seq_ = table_.seq;
  return FileStatus();
}

FileStatus KeyedStore::Add(RecordView buffer) {
  CheckWritable("ERROR IN ADD");
  if (KeyHeld(buffer.initial, 0)) return FileStatus::ReportedBack(kCreatesDuplicateKey);
  uint32_t record = 0;
  if (declaration_.reuse_deleted) {
    // Takes the lowest deleted number: with records 1 and 3 live and 2 deleted, the new record
    // becomes 2 and count stays 3. Without reuse it would become 4.
    for (int i = 0; i < table_.count && record == 0; ++i) {
      if (!table_.entries[i].live) record = static_cast<uint32_t>(i + 1);
    }
  }
  Table next = table_;
  if (record == 0) {
    if (table_.count >= kMaxRecords) Fatal("ERROR IN ADD", kTooManyKeys, 0);
    record = static_cast<uint32_t>(table_.count + 1);
    next.count = static_cast<uint16_t>(table_.count + 1);
  }
  next.entries[record - 1] = TableEntry{1, buffer.initial, kNoMemo, 0};
  if (FileStatus committed = Commit(next, record, buffer.memo.data()); !committed.ok()) {
    // Set before the throw, since part of the change may be on disk while memory holds the old
    // state; later changes are refused.
    broken_ = true;
    Fatal("ERROR IN ADD", committed);
  }
  current_ = record;
  PositionAt(record);
  return FileStatus();
}

FileStatus KeyedStore::Put(RecordView buffer) {
  CheckWritable("ERROR IN PUT");
  // A record must have been read or added first; Delete and a failed read clear current_.
  if (current_ == 0) return FileStatus::ReportedBack(kRecordNotAvailable);
  if (KeyHeld(buffer.initial, current_)) return FileStatus::ReportedBack(kCreatesDuplicateKey);
  Table next = table_;
  // Only the key is changed here. Commit puts the text in a free slot and sets the entry's memo
  // fields, even when the text is the same as before.
  next.entries[current_ - 1].key = buffer.initial;
  if (FileStatus committed = Commit(next, current_, buffer.memo.data()); !committed.ok()) {
    broken_ = true;
    Fatal("ERROR IN PUT", committed);
  }
  PositionAt(current_);
  return FileStatus();
}

FileStatus KeyedStore::Delete() {
  CheckWritable("ERROR IN DELETE");
  if (current_ == 0) return FileStatus::ReportedBack(kRecordNotAvailable);
  // Found before the commit, which rebuilds order_ without the record.
  long index = 0;
  while (index < static_cast<long>(order_.size()) && order_[index].record != current_) ++index;
  Table next = table_;
  // The entry is emptied in place and count stays, so the other records keep their numbers.
  next.entries[current_ - 1] = TableEntry{};
  if (FileStatus committed = Commit(next, current_, nullptr); !committed.ok()) {
    broken_ = true;
    Fatal("ERROR IN DELETE", committed);
  }
  current_ = 0;
  const long size = static_cast<long>(order_.size());
  // The entry after the deleted one has moved into its index. Deleting B from A, B, C gives next_
  // 1, which is now C, and prev_ 0, which is A.
  next_ = std::min(index, size);
  prev_ = std::min(index - 1, size - 1);
  return FileStatus();
}

}  // namespace tq
