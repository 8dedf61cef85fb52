// The store driven through sealed files: the input is not the files'
// bytes (random bytes never authenticate) but a set of records, written
// with the real keys, and a run of operations on it. A model of the set
// follows every operation the store reports done, and the store must agree
// with it: each read, the key order, each reopen and each restart after a
// crash (a change reported stored survives), and check must find no fault.
// One operation damages a byte; after it the store may refuse the set, but
// never show a state other than the model's.
//
// Input: a record count, then per record a key byte, a text length and the
// text; then operations, each a byte and its arguments.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "store/file_set.h"
#include "store/myth_file.h"
#include "store/set_check.h"
#include "store/store_format.h"
#include "tests/fakes/sim_fs.h"

namespace {

constexpr const char* kOwner = "TQ94";

struct Input {
  const uint8_t* p;
  size_t left;
  bool done() const { return left == 0; }
  uint8_t Byte() {
    if (left == 0) return 0;
    --left;
    return *p++;
  }
};

using Memo = std::array<uint8_t, tq::kMemoLength>;
struct Entry {
  uint8_t key;
  Memo memo;
};
using Model = std::map<uint32_t, Entry>;

[[noreturn]] void Broken() { __builtin_trap(); }

// A text of up to 63 bytes from the input, put on a line the input picks.
Memo TextFrom(Input& in) {
  Memo memo;
  memo.fill(' ');
  const size_t line = in.Byte() % tq::kMemoLines;
  const size_t length = in.Byte() % 64;
  for (size_t i = 0; i < length; ++i) memo[line * tq::kMemoLineWidth + i] = in.Byte();
  return memo;
}

bool SameAsModel(tq::MythFile& f, const Model& model) {
  for (uint32_t r = 1; r <= tq::kMaxRecords; ++r) {
    f.Get(r);
    const auto it = model.find(r);
    if ((f.ErrorCode() == 0) != (it != model.end())) return false;
    if (it == model.end()) continue;
    if (f.initial() != it->second.key ||
        !std::equal(f.memo().begin(), f.memo().end(), it->second.memo.begin())) {
      return false;
    }
  }
  // The key order: by folded key, then record number.
  std::vector<std::pair<uint8_t, uint32_t>> want;
  for (const auto& [r, e] : model) want.emplace_back(tq::FoldKey(e.key), r);
  std::sort(want.begin(), want.end());
  std::vector<std::pair<uint8_t, uint32_t>> seen;
  f.SetToStartOfKey();
  for (f.Next(); f.ErrorCode() == 0; f.Next())
    seen.emplace_back(tq::FoldKey(f.initial()), f.Pointer());
  return seen == want;
}

// A fresh start on this disk: open, rebuild a key file that is behind.
bool StartsAsModel(tq::test::SimFs& fs, const Model& model) {
  tq::MythFile f(fs, ".", kOwner);
  f.Open();
  if (f.ErrorCode() == tq::kKeyFileMustBeRebuilt) f.RebuildKey();
  return f.ErrorCode() == 0 && SameAsModel(f, model);
}

bool CheckFindsNothing(tq::test::SimFs& fs) {
  const tq::SetCheck c = tq::CheckFileSet(fs, ".", kOwner);
  return !c.in_use && c.faults.empty();
}

void Run(Input& in) {
  auto fs = std::make_unique<tq::test::SimFs>();
  std::vector<tq::LoadRecord> records;
  const int count = in.Byte() % 24;
  for (int i = 0; i < count; ++i) {
    tq::LoadRecord r{in.Byte(), TextFrom(in)};
    const bool taken = std::any_of(records.begin(), records.end(), [&](const tq::LoadRecord& o) {
      return tq::FoldKey(o.initial) == tq::FoldKey(r.initial);
    });
    if (!taken) records.push_back(r);
  }
  if (!tq::WriteNewFileSet(*fs, ".", kOwner, records, false).ok()) Broken();
  Model model;
  for (size_t i = 0; i < records.size(); ++i) {
    model[static_cast<uint32_t>(i + 1)] = Entry{records[i].initial, records[i].memo};
  }

  auto file = std::make_unique<tq::MythFile>(*fs, ".", kOwner);
  file->Open();
  if (file->ErrorCode() != 0) Broken();

  for (int steps = 0; steps < 64 && !in.done(); ++steps) {
    tq::MythFile& f = *file;
    const uint8_t op = in.Byte();
    const uint32_t record = in.Byte() % (tq::kMaxRecords + 1);
    switch (op % 8) {
      case 0: {  // read one record
        f.Get(record);
        const auto it = model.find(record);
        if ((f.ErrorCode() == 0) != (it != model.end())) Broken();
        if (it != model.end() &&
            !std::equal(f.memo().begin(), f.memo().end(), it->second.memo.begin())) {
          Broken();
        }
        break;
      }
      case 1: {  // rewrite
        f.Get(record);
        if (f.ErrorCode() != 0) break;
        const uint8_t key = in.Byte();
        const Memo memo = TextFrom(in);
        f.initial() = key;
        std::copy(memo.begin(), memo.end(), f.memo().begin());
        f.Put();
        if (f.ErrorCode() == 0) {
          model[record] = Entry{key, memo};
        } else if (f.ErrorCode() != tq::kCreatesDuplicateKey) {
          Broken();
        }
        break;
      }
      case 2: {  // add
        const uint8_t key = in.Byte();
        const Memo memo = TextFrom(in);
        f.initial() = key;
        std::copy(memo.begin(), memo.end(), f.memo().begin());
        try {
          f.Add();
        } catch (const tq::FatalFileError& e) {
          if (e.code != tq::kTooManyKeys) throw;  // the file is full
          break;
        }
        if (f.ErrorCode() == 0) {
          if (model.count(f.Pointer()) != 0) Broken();  // a live number given again
          model[f.Pointer()] = Entry{key, memo};
        } else if (f.ErrorCode() != tq::kCreatesDuplicateKey) {
          Broken();
        }
        break;
      }
      case 3:  // delete
        f.Get(record);
        if (f.ErrorCode() != 0) break;
        f.Delete();
        if (f.ErrorCode() != 0) Broken();
        model.erase(record);
        break;
      case 4:  // close and open again
        file.reset();
        if (!StartsAsModel(*fs, model)) Broken();
        if (!CheckFindsNothing(*fs)) Broken();
        file = std::make_unique<tq::MythFile>(*fs, ".", kOwner);
        file->Open();
        if (file->ErrorCode() != 0) Broken();
        break;
      case 5: {  // the process dies; a new one starts on what it left
        auto disk = fs->CrashImage();
        file.reset();
        fs = std::move(disk);
        if (!CheckFindsNothing(*fs)) Broken();
        if (!StartsAsModel(*fs, model)) Broken();
        file = std::make_unique<tq::MythFile>(*fs, ".", kOwner);
        file->Open();
        if (file->ErrorCode() != 0) Broken();
        break;
      }
      case 6:  // the whole set through the store
        if (!SameAsModel(f, model)) Broken();
        break;
      case 7: {  // one damaged byte: refused, or still exactly the model
        file.reset();
        const char* const names[] = {"BIBLE.DAT", "BIBLE.MEM", "BIBLE.K01"};
        const std::string name = names[in.Byte() % 3];
        std::vector<uint8_t> bytes = fs->Contents(name);
        if (bytes.empty()) return;
        const size_t at =
            (size_t{in.Byte()} << 16 | size_t{in.Byte()} << 8 | in.Byte()) % bytes.size();
        bytes[at] ^= static_cast<uint8_t>(1u << (in.Byte() % 8));
        fs->SetContents(name, bytes);
        try {
          tq::MythFile g(*fs, ".", kOwner);
          g.Open();
          if (g.ErrorCode() == tq::kKeyFileMustBeRebuilt) g.RebuildKey();
          if (g.ErrorCode() == 0 && !SameAsModel(g, model)) Broken();
        } catch (const tq::FatalFileError&) {
        }
        tq::CheckFileSet(*fs, ".", kOwner);  // must not crash
        return;
      }
    }
  }
  file.reset();
  if (!StartsAsModel(*fs, model)) Broken();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  try {
    Run(in);
  } catch (const tq::FatalFileError&) {
    // Nothing was damaged or made to fail: no operation may end fatally.
    Broken();
  }
  return 0;
}
