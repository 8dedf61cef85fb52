// The on-disk layout of a file set. All sizes are constants; nothing read
// from disk decides an allocation or a loop bound.
//
//   data file  16384 bytes: two 8192-byte slots, each a complete sealed
//              record table with a commit number (seq); the valid slot with
//              the higher seq is the current state.
//   memo file  a 4096-byte sealed header, then 16384-byte memo slots; a new
//              memo text always goes to a slot no table refers to. Two of
//              the slots (named by the table) hold the memo file's change
//              marks: the commit number of the newest change written, so
//              that a memo file of another time than its data file shows.
//   key file   8192 bytes: two 4096-byte slots, each a sealed key order
//              built from the table with the seq it names.
//
// Every sealed part carries the set id in its associated data, which ties
// the three files together; a memo slot also carries its record number,
// slot number and version, so a moved or stale memo does not authenticate.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "store/set_keys.h"

namespace tq {

inline constexpr uint16_t kFormatVersion = 1;
// The data file's format with change marks in the memo file (a table that
// names them); tables of format 1 name none and are still read.
inline constexpr uint16_t kDatFormatMarked = 2;
inline constexpr int kMaxRecords = 256;
inline constexpr uint64_t kDatFileSize = 16384;
inline constexpr uint64_t kDatSlotSize = 8192;
inline constexpr uint64_t kK01FileSize = 8192;
inline constexpr uint64_t kK01SlotSize = 4096;
inline constexpr uint64_t kMemHeaderSize = 4096;
inline constexpr uint64_t kMemSlotSize = 16384;
// The highest commit number a table may carry: a table with it could not
// be followed by a newer one, so it counts as damage.
inline constexpr uint64_t kLastSeq = UINT64_MAX;
inline constexpr uint32_t kNoMemo = 0xFFFFFFFFu;  // never written: reads as blanks
// A memo text as it is stored: 200 lines of 76 codes.
inline constexpr size_t kStoredMemoBytes = 15200;

// A memo text of blanks only is kept as no memo slot at all (kNoMemo).
inline bool IsBlankMemo(std::span<const uint8_t> memo) {
  for (uint8_t c : memo)
    if (c != ' ') return false;
  return true;
}

// What the data file says about the record layout; compared with the
// declaration on open.
struct StoredLayout {
  uint16_t record_length = 1;
  uint16_t fields = 1;
  uint32_t memo_length = kStoredMemoBytes;
  uint8_t flags = 0;  // kLayoutEnciphered | kLayoutMemo | kLayoutReuse
  uint8_t keys = 1;
  bool operator==(const StoredLayout&) const = default;
};
inline constexpr uint8_t kLayoutEnciphered = 1;
inline constexpr uint8_t kLayoutMemo = 2;
inline constexpr uint8_t kLayoutReuse = 4;

struct TableEntry {
  uint8_t live = 0;
  uint8_t key = 0;  // BIB:INITIAL as stored
  uint32_t memo_slot = kNoMemo;
  uint64_t memo_version = 0;
  bool operator==(const TableEntry&) const = default;
};

// The record table: entry i is record number i + 1. Entries from count on
// are unused and must be empty.
struct Table {
  uint64_t seq = 0;
  StoredLayout layout;
  uint16_t count = 0;
  // The first of the two memo slots that hold the change marks (the mark
  // of commit n is in slot marker_slot + n % 2); kNoMemo in a table
  // written before there were marks.
  uint32_t marker_slot = kNoMemo;
  std::array<TableEntry, kMaxRecords> entries{};
};

struct KeyEntry {
  uint8_t folded = 0;
  uint32_t record = 0;
  bool operator==(const KeyEntry&) const = default;
};

// Key properties stored in the key file (and compared with the declaration).
inline constexpr uint8_t kKeyUnique = 1;
inline constexpr uint8_t kKeyCaseBlind = 2;
inline constexpr uint8_t kKeyBlanks = 4;
inline constexpr uint8_t kFoldTableAtoZ = 1;  // only a-z fold to A-Z

struct KeyImage {
  uint64_t data_seq = 0;
  uint8_t key_number = 1;
  uint8_t properties = 0;
  uint8_t fold_table = kFoldTableAtoZ;
  std::vector<KeyEntry> entries;  // ascending by (folded, record)
};

// ---- Parts of a sealed image ----------------------------------------
// A data or key slot begins with its magic, the format version, the slot's
// own index, a reserved byte and the set id, in the clear.
inline constexpr size_t kMagicBytes = 8;
inline constexpr size_t kSlotHeadBytes = kMagicBytes + 2 + 1 + 1 + kSetIdBytes;
// Then the clear rest of the prefix, which is the associated data too: the
// owner's key check and the table's seq (data), the data seq it was built
// from (key).
inline constexpr size_t kDatPrefixBytes = kSlotHeadBytes + kKeyCheckBytes + 8;
inline constexpr size_t kK01PrefixBytes = kSlotHeadBytes + 8;
// The sealed bodies: the layout, count and marks, then one entry a record
// (data); the key's properties and count, then one entry a record (key).
inline constexpr size_t kTableEntryBytes = 16;
inline constexpr size_t kDatBodyBytes = 16 + kMaxRecords * kTableEntryBytes;
inline constexpr size_t kKeyEntryBytes = 8;
inline constexpr size_t kK01BodyBytes = 8 + kMaxRecords * kKeyEntryBytes;
// The memo header's clear part: magic, format version, two reserved bytes,
// the set id, the slot size and the memo length; it is sealed as its own copy.
inline constexpr size_t kMemClearBytes = kMagicBytes + 2 + 2 + kSetIdBytes + 4 + 4;

// ---- Data file slots -------------------------------------------------
inline constexpr size_t kDatImageBytes = kDatPrefixBytes + kNonceBytes + kDatBodyBytes + kTagBytes;

enum class SlotStatus { kOk, kNoMagic, kBadFormat, kWrongOwner, kBadTag, kBadContent };

std::vector<uint8_t> EncodeDatSlot(const SetKeys& keys, const SetId& set_id, int slot_index,
                                   const Table& table);
// slot: the kDatSlotSize bytes at the slot's place. On kOk table and set_id
// are filled.
SlotStatus DecodeDatSlot(std::string_view owner, std::span<const uint8_t> slot, int slot_index,
                         Table& table, SetId& set_id);

// ---- Key file slots --------------------------------------------------
inline constexpr size_t kK01ImageBytes = kK01PrefixBytes + kNonceBytes + kK01BodyBytes + kTagBytes;

std::vector<uint8_t> EncodeK01Slot(const SetKeys& keys, const SetId& set_id, int slot_index,
                                   const KeyImage& image);
SlotStatus DecodeK01Slot(const SetKeys& keys, const SetId& set_id, std::span<const uint8_t> slot,
                         int slot_index, KeyImage& image);

// ---- Memo file -------------------------------------------------------
inline constexpr size_t kMemHeaderBytes = kMemClearBytes + kNonceBytes + kMemClearBytes + kTagBytes;
inline constexpr size_t kMemoSlotBytes = kNonceBytes + kStoredMemoBytes + kTagBytes;

std::vector<uint8_t> EncodeMemHeader(const SetKeys& keys, const SetId& set_id);
bool DecodeMemHeader(const SetKeys& keys, const SetId& set_id, std::span<const uint8_t> header);

inline uint64_t MemoSlotOffset(uint32_t slot) {
  return kMemHeaderSize + uint64_t{slot} * kMemSlotSize;
}

std::vector<uint8_t> EncodeMemoSlot(const SetKeys& keys, const SetId& set_id, uint32_t record,
                                    uint32_t slot, uint64_t version,
                                    std::span<const uint8_t, kStoredMemoBytes> memo);
bool DecodeMemoSlot(const SetKeys& keys, const SetId& set_id, uint32_t record, uint32_t slot,
                    uint64_t version, std::span<const uint8_t> sealed,
                    std::span<uint8_t, kStoredMemoBytes> memo);

// ---- Change marks ------------------------------------------------------
// Every commit writes its number into the memo file (and syncs it) before
// the data file. A consistent set has its newest mark equal to the table's
// seq, or one above it when a save was cut short before the data file.
inline constexpr size_t kMarkBytes = kNonceBytes + 8 + kTagBytes;

// Every image fits the place the file gives it, and the files are the
// slots they hold.
static_assert(kDatImageBytes <= kDatSlotSize);
static_assert(kDatFileSize == 2 * kDatSlotSize);
static_assert(kK01ImageBytes <= kK01SlotSize);
static_assert(kK01FileSize == 2 * kK01SlotSize);
static_assert(kMemHeaderBytes <= kMemHeaderSize);
static_assert(kMemoSlotBytes <= kMemSlotSize);
static_assert(kMarkBytes <= kMemSlotSize);

inline uint32_t MarkSlot(const Table& table, uint64_t seq) {
  return table.marker_slot + static_cast<uint32_t>(seq % 2);
}

std::vector<uint8_t> EncodeMark(const SetKeys& keys, const SetId& set_id, uint32_t slot,
                                uint64_t seq);
// The commit number in the mark at this slot; nullopt when it does not
// authenticate there.
std::optional<uint64_t> DecodeMark(const SetKeys& keys, const SetId& set_id, uint32_t slot,
                                   std::span<const uint8_t> sealed);
// The newest commit number among the table's two marks, as read from its
// slots marker_slot and marker_slot + 1 (a short read is a mark not
// written); nullopt when neither authenticates where it lies.
std::optional<uint64_t> NewestMark(const SetKeys& keys, const SetId& set_id, const Table& table,
                                   std::span<const uint8_t> first, std::span<const uint8_t> second);

// ---- Set ids ---------------------------------------------------------
enum class FileKind { kData, kMemo, kKey };
// The set id a data or key slot, or the memo header, names in the clear:
// only when the block starts with that file's magic.
std::optional<SetId> ClearSetId(std::span<const uint8_t> block, FileKind kind);

// Whether a file's first bytes (kSetFileProbeBytes of them, or all of a
// shorter file) are those of a data, memo or key file of any set, under
// any owner identifier: the magic of a slot or of the memo file's header
// where the format puts one, which the copy not in use keeps too.
inline constexpr size_t kSetFileProbeBytes = kDatSlotSize + 8;
bool IsSetFileContent(std::span<const uint8_t> head);

// ---- Key order -------------------------------------------------------
// Key values compare in upper case: a-z fold to A-Z, every other code
// (code page 437 accented letters included) stands for itself.
inline uint8_t FoldKey(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
}

// The key order: by folded key value, records with the same value by
// record number.
inline bool KeyBefore(const KeyEntry& a, const KeyEntry& b) {
  return a.folded != b.folded ? a.folded < b.folded : a.record < b.record;
}

// The key order of a table's live records, ascending.
std::vector<KeyEntry> KeyOrder(const Table& table);
// False when two live records hold the same folded key.
bool KeysUnique(const std::vector<KeyEntry>& order);

}  // namespace tq
