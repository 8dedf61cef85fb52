/*
 * Checks the three files of a set, opened read-only, and collects what it finds as faults and
 * notes. CheckFileSet decides which file names to judge, then a Checker works through the data
 * file, memo header, key file, change marks and memo texts. The data file comes first because its
 * newest table gives the set id and commit number that the other two are measured against. Most
 * findings don't stop the run, so one pass can report several.
 */
#include "store/set_check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <utility>

#include "files/file_io.h"
#include "store/file_declaration.h"
#include "store/file_names.h"
#include "store/file_set.h"
#include "store/keyed_store.h"
#include "store/set_findings.h"
#include "store/set_replace.h"
#include "store/store_format.h"

namespace tq {
namespace {

// The end is inclusive: offset 100 with size 50 gives "bytes 100-149". The size must be at least
// 1, or the unsigned end falls below the offset.
std::string Bytes(uint64_t offset, uint64_t size) {
  return "bytes " + std::to_string(offset) + "-" + std::to_string(offset + size - 1);
}

// A block of zeros counts as empty rather than damaged, so callers test this before trying to
// decode it.
bool AllZero(std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

// Good for one Run, which moves result_ out. It keeps a reference to the names and a view of the
// owner, so both must outlive it.
class Checker {
 public:
  Checker(FileSystem& fs, const FileNames& names, std::string_view owner)
      : fs_(fs), names_(names), owner_(owner) {}
  // Closing here covers every early return of Run; a handle of -1 was not opened.
  ~Checker() {
    for (int h : {dat_, mem_, k01_}) {
      if (h >= 0) fs_.Close(h);
    }
  }

  // Without a usable table there is nothing to compare with, so a failed CheckData ends the run.
  // The key file is checked even when the memo header is bad, because WhoseSet needs the ids found
  // in both to tell which file is the odd one. Marks and memo texts need a header that decoded.
  SetCheck Run() {
    if (!CheckData()) return std::move(result_);
    const bool memo_sound = CheckMemoHeader();
    CheckKey();
    WhoseSet(memo_sound);
    if (memo_sound) CheckMarks();
    if (memo_sound) CheckMemoTexts();
    return std::move(result_);
  }

 private:
  // An empty block keeps kNoMagic, so it can't pass for a usable table; the separate flag keeps it
  // from being reported as damage.
  struct DatSlot {
    SlotStatus status = SlotStatus::kNoMagic;
    bool empty = false;
    Table table;
    SetId id{};
  };

  void Fault(const std::string& path, const std::string& text) {
    result_.faults.push_back(BaseNameOf(path) + ": " + text);
  }
  void Note(const std::string& path, const std::string& text) {
    result_.notes.push_back(BaseNameOf(path) + ": " + text);
  }

  // Opens a file for reading; false (with the finding) when it cannot be.
  bool OpenFile(const std::string& path, int& handle, bool missing_is_fault = true) {
    const int rc = fs_.OpenReadOnly(path, handle).error();
    if (rc == 0) return true;
    // Keeps the destructor from closing a handle that was not opened.
    handle = -1;
    if (rc == ENOENT) {
      if (missing_is_fault) Fault(path, "missing");
      // Recorded even when it is no fault, so that CheckKey can tell a missing key file from one
      // that can't be opened.
      missing_ = true;
    } else {
      Fault(path, CannotOpenText(rc));
    }
    return false;
  }

  // The whole file when it has exactly `size` bytes.
  bool ReadWhole(const std::string& path, int handle, uint64_t size, std::vector<uint8_t>& out) {
    uint64_t actual = 0;
    int rc = fs_.Size(handle, actual).error();
    // A wrong size is reported before any reading; a failed size query skips this and ends in the
    // read error below.
    if (rc == 0 && actual != size) {
      Fault(path, std::to_string(actual) + " bytes where the file has " + std::to_string(size) +
                      " (cut off, grown or not this kind of file)");
      return false;
    }
    out.assign(size, 0);
    size_t got = 0;
    if (rc == 0) rc = fs_.Read(handle, 0, out, got).error();
    // The size was right a moment ago, so a short read is treated as an I/O error, not as a
    // cut-off file.
    if (rc == 0 && got != size) rc = EIO;
    if (rc != 0) {
      Fault(path, std::string("cannot be read: ") + std::strerror(rc));
      return false;
    }
    return true;
  }

  std::string DatBlock(int s) const {
    return "block " + std::to_string(s + 1) + " of 2 (" + Bytes(s * kDatSlotSize, kDatSlotSize) +
           ")";
  }
  std::string K01Block(int s) const {
    return "block " + std::to_string(s + 1) + " of 2 (" + Bytes(s * kK01SlotSize, kK01SlotSize) +
           ")";
  }

  // ---- data file: false when nothing further can be checked ----------
  bool CheckData() {
    if (!OpenFile(names_.data, dat_)) return false;
    // The lock comes before the first read. If another program holds it, the result is in_use with
    // no findings.
    const Outcome locked = fs_.Lock(dat_);
    if (locked.error() == EWOULDBLOCK) {
      result_.in_use = true;
      return false;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWhole(names_.data, dat_, kDatFileSize, bytes)) return false;
    for (int s = 0; s < 2; ++s) {
      const auto block = std::span<const uint8_t>(bytes).subspan(s * kDatSlotSize, kDatSlotSize);
      dat_slots_[s].empty = AllZero(block);
      if (dat_slots_[s].empty) continue;
      dat_slots_[s].status = DecodeDatSlot(owner_, block, s, dat_slots_[s].table, dat_slots_[s].id);
    }
    // Set when a finding already explains an unusable block. "Holds no table" is then added only
    // if both blocks are empty.
    bool foreign = false;
    for (int s = 0; s < 2; ++s) {
      const DatSlot& d = dat_slots_[s];
      if (d.empty) continue;
      switch (d.status) {
        case SlotStatus::kOk: break;
        case SlotStatus::kWrongOwner:
          foreign = true;
          Fault(names_.data, DatBlock(s) + ": not enciphered under this owner identifier");
          break;
        case SlotStatus::kBadFormat:
          foreign = true;
          Fault(names_.data, DatBlock(s) + ": another format version");
          break;
        default:
          // Remembered for CheckKey, where a key file newer than the table may mean that the lost
          // copy was the newest.
          damaged_dat_[s] = true;
          Fault(names_.data, DatBlock(s) + ": damaged (the table copy does not authenticate)");
      }
    }
    const bool ok0 = dat_slots_[0].status == SlotStatus::kOk;
    const bool ok1 = dat_slots_[1].status == SlotStatus::kOk;
    if (!ok0 && !ok1) {
      if (!foreign && !damaged_dat_[0] && !damaged_dat_[1]) Fault(names_.data, "holds no table");
      return false;
    }
    // The copy with the higher commit number is in use: 7 in block 1 and 8 in block 2 gives
    // current_ = 1. With one good copy, that one is taken; equal numbers fall to block 2 and are
    // reported below.
    current_ = ok0 && (!ok1 || dat_slots_[0].table.seq > dat_slots_[1].table.seq) ? 0 : 1;
    const DatSlot& cur = dat_slots_[current_];
    const DatSlot& other = dat_slots_[1 - current_];
    if (ok0 && ok1) {
      if (dat_slots_[0].id != dat_slots_[1].id) {
        Fault(names_.data, "its two table copies belong to different sets");
      } else if (dat_slots_[0].table.seq == dat_slots_[1].table.seq) {
        Fault(names_.data, "its two table copies carry the same commit number");
      } else {
        // Kept only when both copies belong to the same set and differ in commit number, since its
        // memo texts are later checked with the current set's id and keys.
        older_ = other.table;
      }
    }
    set_id_ = cur.id;
    table_ = cur.table;
    if (table_.seq >= kLastSeq) {
      Fault(names_.data, DatBlock(current_) +
                             ": the commit number is at its limit; no later change could be kept");
    }
    if (!(table_.layout == LayoutFor(BibleDeclaration()))) {
      Fault(names_.data, DatBlock(current_) + ": the record layout is not the myth file's");
    }
    if (!KeysUnique(KeyOrder(table_))) Fault(names_.data, "two records hold the same key value");
    // The faults just above don't prevent a return of true: the table decoded, so the other files
    // can still be compared with it.
    return true;
  }

  // ---- memo file header ---------------------------------------------
  bool CheckMemoHeader() {
    if (!OpenFile(names_.memo, mem_)) return false;
    uint64_t size = 0;
    const int rc = fs_.Size(mem_, size).error();
    std::vector<uint8_t> header(kMemHeaderBytes);
    size_t got = 0;
    if (rc != 0 || size < kMemHeaderSize || !fs_.Read(mem_, 0, header, got).ok() ||
        got != header.size()) {
      Fault(names_.memo, "block 1 (the header, " + Bytes(0, kMemHeaderSize) + "): cut off");
      return false;
    }
    // CheckMemosOf uses this size to tell a memo slot past the end from a damaged one.
    mem_size_ = size;
    // This id is obtained without the set's keys, so a header that fails to decode can still show
    // that the file comes from another set.
    memo_id_ = ClearSetId(header, FileKind::kMemo);
    if (DecodeMemHeader(KeysFor(owner_, set_id_), set_id_, header)) return true;
    if (memo_id_ && *memo_id_ != set_id_) return false;  // judged with the key file below
    Fault(names_.memo, "block 1 (the header, " + Bytes(0, kMemHeaderSize) + "): damaged");
    return false;
  }

  // ---- key file -----------------------------------------------------
  void CheckKey() {
    // The memo file may have set this flag already; without the reset, a key file that can't be
    // opened would also be noted as missing.
    missing_ = false;
    if (!OpenFile(names_.key, k01_, false)) {
      if (missing_) {
        Note(names_.key, "missing; the next start of the program builds it from the data file");
      }
      return;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWhole(names_.key, k01_, kK01FileSize, bytes)) return;
    const SetKeys& keys = KeysFor(owner_, set_id_);
    std::optional<KeyImage> images[2];
    bool damaged = false;
    for (int s = 0; s < 2; ++s) {
      const auto block = std::span<const uint8_t>(bytes).subspan(s * kK01SlotSize, kK01SlotSize);
      if (AllZero(block)) continue;
      KeyImage image;
      const SlotStatus st = DecodeK01Slot(keys, set_id_, block, s, image);
      if (st == SlotStatus::kOk) {
        images[s] = std::move(image);
      } else if (st == SlotStatus::kWrongOwner) {
        // Noted, not reported yet: WhoseSet decides whether the key file or the data file is out
        // of place.
        key_id_ = ClearSetId(block, FileKind::kKey);  // a slot of another set
      } else {
        damaged = true;
        Fault(names_.key, K01Block(s) + ": damaged (the key order does not authenticate)");
      }
    }
    if (!images[0] && !images[1]) {
      if (!damaged && !key_id_) Fault(names_.key, "holds no key order");
      if (damaged && !key_id_) {
        result_.notes.push_back("the data file is sound: with " + BaseNameOf(names_.key) +
                                " removed, the next start of the program builds it anew");
      }
      return;
    }
    // One block of this set is enough; WhoseSet then ignores an id taken from the other block.
    key_ours_ = true;
    const int s = images[0] && (!images[1] || images[0]->data_seq > images[1]->data_seq) ? 0 : 1;
    if (images[0] && images[1] && images[0]->data_seq == images[1]->data_seq) {
      Fault(names_.key, "its two blocks carry the same commit number");
    }
    const KeyImage& k = *images[s];
    const KeyDeclaration& declared = BibleDeclaration().key;
    // An order built under other key rules can't be compared with KeyOrder, so the check of the
    // key file stops here.
    if (k.properties != KeyPropertiesFor(declared) || k.fold_table != kFoldTableAtoZ ||
        k.key_number != declared.number) {
      Fault(names_.key, K01Block(s) + ": its key properties are not the myth file's");
      return;
    }
    // With the table at commit 12, a key file at 12 must have the same order, 11 is a note, 9 is a
    // fault ("3 changes behind"), and 14 means the data file itself is 2 changes old. Testing
    // which number is larger before subtracting keeps the unsigned differences from wrapping.
    const uint64_t seq = table_.seq;
    if (k.data_seq == seq) {
      if (k.entries != KeyOrder(table_)) {
        Fault(names_.key, K01Block(s) + ": its key order does not match the data file's table");
      }
    } else if (k.data_seq < seq && k.data_seq + 1 == seq) {
      Note(names_.key,
           "one change behind the data file, as a crash between their syncs leaves it; "
           "the next start of the program brings it up to date");
    } else if (k.data_seq < seq) {
      Fault(names_.key, KeyBehindText(seq - k.data_seq));
    } else if (damaged_dat_[0] || damaged_dat_[1]) {
      Fault(names_.data, "its newest table copy is the damaged one: the last " +
                             std::to_string(k.data_seq - seq) +
                             (k.data_seq - seq == 1 ? " change is" : " changes are") +
                             " lost; the copy in use is older");
    } else {
      Fault(names_.data, std::to_string(k.data_seq - seq) +
                             (k.data_seq - seq == 1 ? " change" : " changes") +
                             " older than the key file (an older copy put in its place?)");
    }
  }

  // ---- which file belongs to another set ------------------------------
  void WhoseSet(bool memo_sound) {
    const bool memo_foreign = !memo_sound && memo_id_ && *memo_id_ != set_id_;
    const bool key_foreign = !key_ours_ && key_id_ && *key_id_ != set_id_;
    // Two files that agree on another id point to the data file as the stranger. If the data file
    // has id A and the others B, one fault names the data file; if they have B and C, each gets
    // its own fault.
    if (memo_foreign && key_foreign && *memo_id_ == *key_id_) {
      Fault(names_.data, "belongs to another set than " + BaseNameOf(names_.memo) + " and " +
                             BaseNameOf(names_.key) +
                             " (a data file from elsewhere put in place?)");
      return;
    }
    if (memo_foreign) Fault(names_.memo, "belongs to another set than " + BaseNameOf(names_.data));
    if (key_foreign) Fault(names_.key, "belongs to another set than " + BaseNameOf(names_.data));
  }

  // ---- the memo file's change marks: is it of the data file's time? ---
  void CheckMarks() {
    if (table_.marker_slot == kNoMemo) return;  // a set from before there were marks
    std::vector<uint8_t> marks[2];
    // The marks sit in two neighbouring slots starting at marker_slot. A failed read leaves an
    // empty vector and a short one just the bytes that arrived, so NewestMark isn't given padding.
    for (uint32_t k = 0; k < 2; ++k) {
      marks[k].resize(kMarkBytes);
      size_t got = 0;
      if (!fs_.Read(mem_, MemoSlotOffset(table_.marker_slot + k), marks[k], got).ok()) got = 0;
      marks[k].resize(got);
    }
    const std::optional<uint64_t> newest =
        NewestMark(KeysFor(owner_, set_id_), set_id_, table_, marks[0], marks[1]);
    if (!newest) {
      Fault(names_.memo, "memo slots " + std::to_string(table_.marker_slot) + " and " +
                             std::to_string(table_.marker_slot + 1) +
                             " (its change marks): damaged or missing");
      return;
    }
    // An empty text means the newest mark equals the table's commit number. Otherwise
    // MarksAcceptable sorts the same text into notes or faults.
    const std::string finding = MarkFinding(names_, *newest, table_.seq);
    if (finding.empty()) return;
    (MarksAcceptable(*newest, table_.seq) ? result_.notes : result_.faults).push_back(finding);
  }

  // ---- memo texts ----------------------------------------------------
  void CheckMemoTexts() {
    const SetKeys& keys = KeysFor(owner_, set_id_);
    CheckMemosOf(table_, keys, "");
    // The current table goes first, so a memo that both tables share is reported without the
    // "older" suffix.
    if (older_) CheckMemosOf(*older_, keys, " (of the older table copy)");
  }

  void CheckMemosOf(const Table& table, const SetKeys& keys, const std::string& whose) {
    std::vector<uint8_t> sealed(kMemoSlotBytes);
    std::array<uint8_t, kMemoLength> text;
    for (int i = 0; i < table.count; ++i) {
      const TableEntry& e = table.entries[i];
      if (!e.live || e.memo_slot == kNoMemo) continue;
      // Slot and version together identify a text. Slot 5 at version 9 in both tables is read
      // once, but slot 5 at version 8 in the older table is checked again.
      if (!checked_.insert({e.memo_slot, e.memo_version}).second) continue;
      // Record numbers start at 1, table entries at 0.
      const uint32_t record = static_cast<uint32_t>(i + 1);
      const uint64_t offset = MemoSlotOffset(e.memo_slot);
      const std::string where = "memo slot " + std::to_string(e.memo_slot) + " (" +
                                Bytes(offset, kMemSlotSize) + "), record " +
                                std::to_string(record) + " (" + KeyName(e.key) + ")" + whose;
      size_t got = 0;
      // Tested before reading, so a cut-off memo file gets its own wording instead of "damaged".
      if (offset + kMemoSlotBytes > mem_size_) {
        Fault(names_.memo, where + ": beyond the end of the file");
        continue;
      }
      const int rc = fs_.Read(mem_, offset, sealed, got).error();
      if (rc != 0) {
        Fault(names_.memo, where + ": cannot be read: " + std::strerror(rc));
      } else if (got != sealed.size() || !DecodeMemoSlot(keys, set_id_, record, e.memo_slot,
                                                         e.memo_version, sealed, text)) {
        Fault(names_.memo, where + ": damaged");
      }
    }
  }

  FileSystem& fs_;
  const FileNames& names_;
  std::string_view owner_;
  SetCheck result_;
  int dat_ = -1, mem_ = -1, k01_ = -1;
  bool missing_ = false;
  DatSlot dat_slots_[2];
  bool damaged_dat_[2] = {false, false};
  int current_ = 0;
  SetId set_id_{};
  Table table_;
  // Empty unless the second table copy is usable too.
  std::optional<Table> older_;
  uint64_t mem_size_ = 0;
  std::optional<SetId> memo_id_;
  std::optional<SetId> key_id_;
  bool key_ours_ = false;
  // Memo slot and version pairs already checked, across both tables.
  std::set<std::pair<uint32_t, uint64_t>> checked_;
};

std::string LeftoverNote(const Leftovers& left) {
  std::string listed;
  for (const std::string& path : left.found) {
    listed += (listed.empty() ? "" : ", ") + BaseNameOf(path);
  }
  if (left.ready) {
    return listed +
           ": left by a replacement of the set (a load or an edit) cut short after the new set "
           "was complete; the next open of the set puts it in place, and it is checked here as "
           "it will be then";
  }
  return listed +
         ": left by a replacement of the set cut short before it changed anything (or by a key "
         "file rebuild); the next open of the set removes them";
}

}  // namespace

SetCheck CheckFileSet(FileSystem& fs, const std::string& dir, std::string_view owner) {
  const FileDeclaration& d = BibleDeclaration();
  const FileNames names = BuildFileNames(dir, d.name, d.key.number);
  // Nothing can be deciphered if the cipher isn't ready, so this single fault replaces the whole
  // check.
  if (FileStatus cipher = CipherReady(); !cipher.ok()) {
    SetCheck result;
    result.faults.push_back(BaseNameOf(names.data) + ": " + std::string(cipher.code_text()));
    return result;
  }
  // A replacement cut short after its commit point is finished by the next
  // open, so the set is judged as that open will leave it.
  const Leftovers left = FindLeftovers(fs, names);
  FileNames judged = names;
  if (left.ready) {
    const ReplacementNames r = ReplacementNamesFor(names);
    // The new data file is judged under its ready name. A memo or key file without a temporary
    // copy keeps its regular name.
    judged.data = r.data_ready;
    if (fs.Exists(r.memo_temp).ok()) judged.memo = r.memo_temp;
    if (fs.Exists(r.key_temp).ok()) judged.key = r.key_temp;
  }
  SetCheck result = Checker(fs, judged, owner).Run();
  // Placed first, so the reader learns of the unfinished replacement before findings that may name
  // its temporary files.
  if (!left.found.empty()) result.notes.insert(result.notes.begin(), LeftoverNote(left));
  return result;
}

}  // namespace tq
