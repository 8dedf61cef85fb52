/*
 * Turns the store's tables, key lists, memos and change marks into sealed byte images and back,
 * working on buffers and never on files. Slots and the memo header carry a clear prefix that is
 * also the associated data of the sealed body behind it, while memos and marks store no clear
 * fields but the nonce. The slot decoders go from magic and format over owner or set and slot
 * index to the tag, and judge the content last, so the status names the first test that failed.
 * DecodeDatSlot derives its keys from the set id it finds in the slot; the other decoders are
 * handed the keys and set id.
 */
#include "store/store_format.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace tq {
namespace {

// The three magics differ, so a file of one kind found under another's name is refused before any
// key is used.
constexpr uint8_t kDatMagic[kMagicBytes] = {'T', 'Q', 'S', 'T', 'D', 'A', 'T', 0};
constexpr uint8_t kMemMagic[kMagicBytes] = {'T', 'Q', 'S', 'T', 'M', 'E', 'M', 0};
constexpr uint8_t kK01Magic[kMagicBytes] = {'T', 'Q', 'S', 'T', 'K', '0', '1', 0};

// Little-endian writer and reader over a fixed buffer.
struct Writer {
  // The caller sizes the buffer for everything it writes: at is not compared with out.size().
  std::span<uint8_t> out;
  size_t at = 0;
  void U8(uint8_t v) { out[at++] = v; }
  // Low byte first whatever the machine's own order: 0x1234 goes out as 0x34, 0x12.
  void U16(uint16_t v) {
    for (int i = 0; i < 2; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Bytes(std::span<const uint8_t> b) {
    std::memcpy(out.data() + at, b.data(), b.size());
    at += b.size();
  }
};

struct Reader {
  std::span<const uint8_t> in;
  size_t at = 0;
  uint8_t U8() { return in[at++]; }
  uint16_t U16() {
    uint16_t v = 0;
    for (int i = 0; i < 2; ++i) v |= uint16_t(in[at++]) << (8 * i);
    return v;
  }
  uint32_t U32() {
    uint32_t v = 0;
    // The byte is widened before the shift; left as an int, a value of 0x80 or more moved up by 24
    // would run into the sign bit.
    for (int i = 0; i < 4; ++i) v |= uint32_t(in[at++]) << (8 * i);
    return v;
  }
  uint64_t U64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(in[at++]) << (8 * i);
    return v;
  }
  template <size_t N>
  void Bytes(std::array<uint8_t, N>& b) {
    std::memcpy(b.data(), in.data() + at, N);
    at += N;
  }
};

using Magic = uint8_t[kMagicBytes];

// The length is tested first, so a short or empty block is refused without reading past its end.
bool HasMagic(std::span<const uint8_t> bytes, const Magic& magic) {
  return bytes.size() >= kMagicBytes && std::memcmp(bytes.data(), magic, kMagicBytes) == 0;
}

// The head shared by the data and key file slots: magic, format version,
// the slot's own index and a reserved byte, then the set id.
void WriteSlotHead(Writer& w, const Magic& magic, int slot_index, const SetId& set_id,
                   uint16_t format = kFormatVersion) {
  w.Bytes(magic);
  w.U16(format);
  w.U8(static_cast<uint8_t>(slot_index));
  w.U8(0);
  w.Bytes(set_id);
}

// These values come from the clear prefix and prove nothing until the body behind them has been
// unsealed with that prefix as associated data.
struct SlotHead {
  uint16_t format = 0;
  uint8_t index = 0;
  uint8_t reserved = 0;
  SetId set_id{};

  // A slot copied to the other place carries the wrong index in its
  // authenticated prefix.
  bool BelongsAt(int slot_index) const { return index == slot_index && reserved == 0; }
};

// The head WriteSlotHead wrote, when the slot holds a whole image behind
// the magic; r is left at the rest of the prefix.
std::optional<SlotHead> ReadSlotHead(Reader& r, const Magic& magic, size_t image_bytes) {
  // Demanding the whole image here lets the callers read the rest of the prefix and cut out nonce
  // and body without further length checks.
  if (r.in.size() < image_bytes || !HasMagic(r.in, magic)) return std::nullopt;
  r.at = kMagicBytes;
  SlotHead head;
  head.format = r.U16();
  head.index = r.U8();
  head.reserved = r.U8();
  r.Bytes(head.set_id);
  return head;
}

// A sealed image is its first `prefix` bytes in the clear (they are also
// the associated data), the nonce, then the sealed body and its tag.
void SealBehind(std::span<const uint8_t, 32> key, std::span<uint8_t> image, size_t prefix,
                std::span<const uint8_t> body) {
  // The image must hold prefix + 24 + body + 16 bytes. The prefix has to be complete before this
  // call, since a byte changed afterwards makes the tag fail.
  Seal(key, image.first(prefix), body, image.subspan(prefix).first<kNonceBytes>(),
       image.subspan(prefix + kNonceBytes, body.size() + kTagBytes));
}

bool UnsealBehind(std::span<const uint8_t, 32> key, std::span<const uint8_t> image, size_t prefix,
                  std::span<uint8_t> body) {
  // The sealed part is cut to the size of body, so body must have exactly the size that was
  // sealed. On failure it comes back zeroed.
  return Unseal(key, image.first(prefix), image.subspan(prefix).first<kNonceBytes>(),
                image.subspan(prefix + kNonceBytes, body.size() + kTagBytes), body);
}

const TableEntry kFreeEntry{};

// The rules a table must keep beyond being authentic: a tag shows who sealed the bytes, not that
// they make sense together.
bool TableContentValid(const Table& t) {
  if (t.count > kMaxRecords) return false;
  std::set<uint32_t> slots;
  // Runs over all places, not just the first count, so that leftovers past the end are refused
  // too. Below count a free place is allowed, but it must equal kFreeEntry in every field.
  for (int i = 0; i < kMaxRecords; ++i) {
    const TableEntry& e = t.entries[i];
    if (i >= t.count || !e.live) {
      if (!(e == kFreeEntry)) return false;
      continue;
    }
    if (e.live != 1) return false;
    if (e.memo_slot == kNoMemo) {
      if (e.memo_version != 0) return false;
    } else {
      // A memo's version is a commit number no later than the table's own: with seq 7, versions 1
      // to 7 pass, while 0 and 8 are refused.
      if (e.memo_version == 0 || e.memo_version > t.seq) return false;
      if (!slots.insert(e.memo_slot).second) return false;  // two records, one slot
      // A memo never lies in the slots of the change marks.
      if (t.marker_slot != kNoMemo &&
          (e.memo_slot == t.marker_slot || e.memo_slot == t.marker_slot + 1)) {
        return false;
      }
    }
  }
  return t.seq != 0;
}

// 33 bytes: 16 of set id, 1 letter, 4 of record, 4 of slot, 8 of version. A sealed memo moved to
// another slot or record, or an older one put back, therefore fails its tag.
void MemoAd(const SetId& set_id, uint32_t record, uint32_t slot, uint64_t version,
            std::array<uint8_t, 33>& ad) {
  Writer w{ad};
  w.Bytes(set_id);
  w.U8('M');
  w.U32(record);
  w.U32(slot);
  w.U64(version);
}

}  // namespace

// The table must already satisfy TableContentValid. It is not checked here, and a table that
// breaks the rules makes a slot that DecodeDatSlot refuses.
std::vector<uint8_t> EncodeDatSlot(const SetKeys& keys, const SetId& set_id, int slot_index,
                                   const Table& table) {
  std::vector<uint8_t> out(kDatImageBytes, 0);
  Writer w{out};
  // The format number follows from whether the table has change marks, and tells the decoder how
  // to read the marks field in the body.
  const bool marked = table.marker_slot != kNoMemo;
  WriteSlotHead(w, kDatMagic, slot_index, set_id, marked ? kDatFormatMarked : kFormatVersion);
  // Stored in the clear so that a wrong owner can be told from a damaged slot before anything is
  // unsealed.
  w.Bytes(keys.check);
  w.U64(table.seq);

  std::array<uint8_t, kDatBodyBytes> body{};
  Writer b{body};
  b.U16(table.layout.record_length);
  b.U16(table.layout.fields);
  b.U32(table.layout.memo_length);
  b.U8(table.layout.flags);
  b.U8(table.layout.keys);
  b.U16(table.count);
  // A table without marks stores 0, not kNoMemo; the decoder insists on that 0 for the unmarked
  // format.
  b.U32(marked ? table.marker_slot : 0);
  // Each entry takes 16 bytes (1 + 1 + 2 + 4 + 8), free ones included, so the body has the same
  // size however many records live.
  for (const TableEntry& e : table.entries) {
    b.U8(e.live);
    b.U8(e.key);
    b.U16(0);
    b.U32(e.memo_slot);
    b.U64(e.memo_version);
  }
  SealBehind(keys.dat, out, kDatPrefixBytes, body);
  return out;
}

SlotStatus DecodeDatSlot(std::string_view owner, std::span<const uint8_t> slot, int slot_index,
                         Table& table, SetId& set_id) {
  Reader r{slot};
  const std::optional<SlotHead> head = ReadSlotHead(r, kDatMagic, kDatImageBytes);
  if (!head) return SlotStatus::kNoMagic;
  const uint16_t format = head->format;
  if (format != kFormatVersion && format != kDatFormatMarked) return SlotStatus::kBadFormat;
  std::array<uint8_t, kKeyCheckBytes> check;
  r.Bytes(check);
  const uint64_t seq = r.U64();
  // The reference points into the single set of keys KeysFor keeps; deriving for another owner or
  // set overwrites it, so finish with it before such a call.
  const SetKeys& keys = KeysFor(owner, head->set_id);
  if (!SameBytes(check, keys.check)) return SlotStatus::kWrongOwner;
  if (!head->BelongsAt(slot_index)) return SlotStatus::kBadTag;

  std::array<uint8_t, kDatBodyBytes> body{};
  if (!UnsealBehind(keys.dat, slot, kDatPrefixBytes, body)) return SlotStatus::kBadTag;
  Reader b{body};
  // Filled as a local and copied out at the very end, so a refused slot leaves the caller's table
  // and set_id as they were.
  Table t;
  t.seq = seq;
  t.layout.record_length = b.U16();
  t.layout.fields = b.U16();
  t.layout.memo_length = b.U32();
  t.layout.flags = b.U8();
  t.layout.keys = b.U8();
  t.count = b.U16();
  const uint32_t marks = b.U32();
  bool clean = true;
  if (format == kDatFormatMarked) {
    t.marker_slot = marks;
    // Keeps marker_slot + 1, the second mark's slot, below kNoMemo as well, so the sum in
    // TableContentValid cannot wrap or look like "no memo".
    clean = marks < kNoMemo - 2;
  } else {
    clean = marks == 0;
  }
  for (TableEntry& e : t.entries) {
    e.live = b.U8();
    e.key = b.U8();
    // Once clean is false the && skips this read and the later fields shift by two bytes. That is
    // of no account, as the slot is refused and t is dropped.
    clean = clean && b.U16() == 0;
    e.memo_slot = b.U32();
    e.memo_version = b.U64();
  }
  if (!clean || !TableContentValid(t)) return SlotStatus::kBadContent;
  table = t;
  set_id = head->set_id;
  return SlotStatus::kOk;
}

// Holds at most kMaxRecords entries, because the body has a fixed size. Places after the last
// entry stay zero, which DecodeK01Slot requires.
std::vector<uint8_t> EncodeK01Slot(const SetKeys& keys, const SetId& set_id, int slot_index,
                                   const KeyImage& image) {
  std::vector<uint8_t> out(kK01ImageBytes, 0);
  Writer w{out};
  WriteSlotHead(w, kK01Magic, slot_index, set_id);
  // The commit number of the data file this key list belongs to, in the clear but covered by the
  // tag.
  w.U64(image.data_seq);

  std::array<uint8_t, kK01BodyBytes> body{};
  Writer b{body};
  b.U8(image.key_number);
  b.U8(image.properties);
  b.U8(image.fold_table);
  b.U8(0);
  b.U16(static_cast<uint16_t>(image.entries.size()));
  b.U16(0);
  for (const KeyEntry& e : image.entries) {
    b.U8(e.folded);
    b.U8(0);
    b.U16(0);
    b.U32(e.record);
  }
  SealBehind(keys.k01, out, kK01PrefixBytes, body);
  return out;
}

SlotStatus DecodeK01Slot(const SetKeys& keys, const SetId& set_id, std::span<const uint8_t> slot,
                         int slot_index, KeyImage& image) {
  Reader r{slot};
  const std::optional<SlotHead> head = ReadSlotHead(r, kK01Magic, kK01ImageBytes);
  if (!head) return SlotStatus::kNoMagic;
  if (head->format != kFormatVersion) return SlotStatus::kBadFormat;
  const uint64_t data_seq = r.U64();
  if (head->set_id != set_id) return SlotStatus::kWrongOwner;  // another set
  if (!head->BelongsAt(slot_index)) return SlotStatus::kBadTag;
  std::array<uint8_t, kK01BodyBytes> body{};
  if (!UnsealBehind(keys.k01, slot, kK01PrefixBytes, body)) return SlotStatus::kBadTag;
  Reader b{body};
  KeyImage k;
  k.data_seq = data_seq;
  k.key_number = b.U8();
  k.properties = b.U8();
  k.fold_table = b.U8();
  bool clean = b.U8() == 0;
  const uint16_t count = b.U16();
  clean = clean && b.U16() == 0;
  // Returned at once, since the loop below reads kMaxRecords places and could not deliver a larger
  // count.
  if (count > kMaxRecords) return SlotStatus::kBadContent;
  for (int i = 0; i < kMaxRecords; ++i) {
    KeyEntry e;
    e.folded = b.U8();
    clean = clean && b.U8() == 0 && b.U16() == 0;
    e.record = b.U32();
    if (i < count) {
      // Record numbers start at 1, so 0 is never a record and kMaxRecords itself is still valid.
      if (e.record == 0 || e.record > kMaxRecords) clean = false;
      k.entries.push_back(e);
    } else if (e.folded != 0 || e.record != 0) {
      clean = false;
    }
  }
  if (!clean || k.key_number != 1 || data_seq == 0) return SlotStatus::kBadContent;
  image = std::move(k);
  return SlotStatus::kOk;
}

std::vector<uint8_t> EncodeMemHeader(const SetKeys& keys, const SetId& set_id) {
  std::vector<uint8_t> out(kMemHeaderBytes, 0);
  Writer w{out};
  w.Bytes(kMemMagic);
  w.U16(kFormatVersion);
  w.U16(0);
  w.Bytes(set_id);
  // The sizes are recorded so that a file laid out with other slot or memo sizes is refused rather
  // than read at wrong offsets.
  w.U32(static_cast<uint32_t>(kMemSlotSize));
  w.U32(static_cast<uint32_t>(kStoredMemoBytes));
  // The clear part is sealed as well, as a copy that must match it.
  SealBehind(keys.mem, out, kMemClearBytes, std::span<const uint8_t>(out.data(), kMemClearBytes));
  return out;
}

bool DecodeMemHeader(const SetKeys& keys, const SetId& set_id, std::span<const uint8_t> header) {
  if (header.size() < kMemHeaderBytes || !HasMagic(header, kMemMagic)) return false;
  Reader r{header, kMagicBytes};
  // The || operators run left to right, so the reads follow the order of the fields; the first
  // mismatch ends the decoding.
  if (r.U16() != kFormatVersion || r.U16() != 0) return false;
  SetId id;
  r.Bytes(id);
  if (id != set_id) return false;
  if (r.U32() != kMemSlotSize || r.U32() != kStoredMemoBytes) return false;
  std::array<uint8_t, kMemClearBytes> copy{};
  if (!UnsealBehind(keys.mem, header, kMemClearBytes, copy)) return false;
  return std::memcmp(copy.data(), header.data(), kMemClearBytes) == 0;
}

// Record, slot and version are not stored in the slot. A reader must supply the same three to open
// it, the slot and version being those kept in the record's table entry.
std::vector<uint8_t> EncodeMemoSlot(const SetKeys& keys, const SetId& set_id, uint32_t record,
                                    uint32_t slot, uint64_t version,
                                    std::span<const uint8_t, kStoredMemoBytes> memo) {
  std::vector<uint8_t> out(kMemoSlotBytes, 0);
  std::array<uint8_t, 33> ad;
  MemoAd(set_id, record, slot, version, ad);
  Seal(keys.mem, ad, memo, std::span<uint8_t, kNonceBytes>(out.data(), kNonceBytes),
       std::span<uint8_t>(out.data() + kNonceBytes, kStoredMemoBytes + kTagBytes));
  return out;
}

bool DecodeMemoSlot(const SetKeys& keys, const SetId& set_id, uint32_t record, uint32_t slot,
                    uint64_t version, std::span<const uint8_t> sealed,
                    std::span<uint8_t, kStoredMemoBytes> memo) {
  // A longer block is accepted and the bytes past the slot are ignored.
  if (sealed.size() < kMemoSlotBytes) return false;
  std::array<uint8_t, 33> ad;
  MemoAd(set_id, record, slot, version, ad);
  return Unseal(keys.mem, ad, std::span<const uint8_t, kNonceBytes>(sealed.data(), kNonceBytes),
                sealed.subspan(kNonceBytes, kStoredMemoBytes + kTagBytes), memo);
}

namespace {

// 21 bytes: 16 of set id, 1 letter, 4 of slot. Marks share the memo key, and the letter 'C'
// against 'M' keeps one from being opened as the other.
void MarkAd(const SetId& set_id, uint32_t slot, std::array<uint8_t, 21>& ad) {
  Writer w{ad};
  w.Bytes(set_id);
  w.U8('C');
  w.U32(slot);
}

}  // namespace

// Writes 48 bytes: the 24-byte nonce, the 8-byte commit number sealed, and the 16-byte tag.
std::vector<uint8_t> EncodeMark(const SetKeys& keys, const SetId& set_id, uint32_t slot,
                                uint64_t seq) {
  std::vector<uint8_t> out(kMarkBytes, 0);
  std::array<uint8_t, 21> ad;
  MarkAd(set_id, slot, ad);
  std::array<uint8_t, 8> body{};
  Writer{body}.U64(seq);
  Seal(keys.mem, ad, body, std::span<uint8_t, kNonceBytes>(out.data(), kNonceBytes),
       std::span<uint8_t>(out.data() + kNonceBytes, body.size() + kTagBytes));
  return out;
}

// Gives nothing for a short block, a damaged mark, or one sealed for another slot or set; the
// caller cannot tell these apart.
std::optional<uint64_t> DecodeMark(const SetKeys& keys, const SetId& set_id, uint32_t slot,
                                   std::span<const uint8_t> sealed) {
  if (sealed.size() < kMarkBytes) return std::nullopt;
  std::array<uint8_t, 21> ad;
  MarkAd(set_id, slot, ad);
  std::array<uint8_t, 8> body{};
  if (!Unseal(keys.mem, ad, std::span<const uint8_t, kNonceBytes>(sealed.data(), kNonceBytes),
              sealed.subspan(kNonceBytes, body.size() + kTagBytes), body)) {
    return std::nullopt;
  }
  return Reader{body}.U64();
}

// Expects a table with a marker_slot; first and second are the contents of that slot and the next.
// If they hold 6 and 7, each in its proper slot, the result is 7; if the 7 does not open, it is 6,
// and if neither does, nothing.
std::optional<uint64_t> NewestMark(const SetKeys& keys, const SetId& set_id, const Table& table,
                                   std::span<const uint8_t> first,
                                   std::span<const uint8_t> second) {
  std::optional<uint64_t> newest;
  for (uint32_t k = 0; k < 2; ++k) {
    const uint32_t slot = table.marker_slot + k;
    const std::optional<uint64_t> seq = DecodeMark(keys, set_id, slot, k == 0 ? first : second);
    // A mark is only valid in the slot its number goes to.
    if (seq && MarkSlot(table, *seq) == slot && (!newest || *seq > *newest)) newest = seq;
  }
  return newest;
}

// Looks at the second slot of the data and key files too, so a file whose first slot is damaged is
// still recognised.
bool IsSetFileContent(std::span<const uint8_t> head) {
  const auto magic_at = [&](uint64_t at, const Magic& magic) {
    return head.size() >= at + kMagicBytes && HasMagic(head.subspan(at), magic);
  };
  return magic_at(0, kDatMagic) || magic_at(kDatSlotSize, kDatMagic) || magic_at(0, kMemMagic) ||
         magic_at(0, kK01Magic) || magic_at(kK01SlotSize, kK01Magic);
}

// Nothing is unsealed here, so the id is only what the block claims; a decoder has to confirm it.
std::optional<SetId> ClearSetId(std::span<const uint8_t> block, FileKind kind) {
  const Magic& magic = kind == FileKind::kData   ? kDatMagic
                       : kind == FileKind::kMemo ? kMemMagic
                                                 : kK01Magic;
  // Magic, format version, two bytes (slot index and reserved, or zero),
  // then the set id: the same place in all three.
  constexpr size_t kAt = kSlotHeadBytes - kSetIdBytes;
  if (block.size() < kAt + kSetIdBytes || !HasMagic(block, magic)) return std::nullopt;
  SetId id;
  std::copy_n(block.begin() + kAt, kSetIdBytes, id.begin());
  return id;
}

std::vector<KeyEntry> KeyOrder(const Table& table) {
  std::vector<KeyEntry> order;
  for (int i = 0; i < table.count; ++i) {
    const TableEntry& e = table.entries[i];
    // The record number is the place plus 1 and does not close up over free places: live entries
    // at 0 and 2 give records 1 and 3.
    if (e.live) order.push_back({FoldKey(e.key), static_cast<uint32_t>(i + 1)});
  }
  std::sort(order.begin(), order.end(), KeyBefore);
  return order;
}

// Compares neighbours only, so order must be sorted as KeyOrder leaves it: folded keys 65, 65, 66
// are caught, but 65, 66, 65 would pass. An empty list or a single entry is unique.
bool KeysUnique(const std::vector<KeyEntry>& order) {
  for (size_t i = 1; i < order.size(); ++i) {
    if (order[i].folded == order[i - 1].folded) return false;
  }
  return true;
}

}  // namespace tq
