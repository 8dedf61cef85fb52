// Opens arbitrary bytes as the three files of the myth file. Input layout:
// a 4-byte length of the data file, a 4-byte length of the memo file
// (both little-endian, cut to what is there), the data file, the memo
// file, and the rest as the key file. Whatever opens is read through,
// rewritten once and opened again; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/myth_file.h"
#include "tests/fakes/sim_fs.h"

namespace {

uint32_t Length(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Exercise(tq::MythFile& f) {
  f.Open();
  if (f.ErrorCode() == tq::kKeyFileMustBeRebuilt) f.RebuildKey();
  if (f.ErrorCode() != 0) return;
  f.SetToStartOfKey();
  uint32_t first = 0;
  while (!f.Eof()) {
    f.Next();
    if (f.ErrorCode() != 0) break;
    if (first == 0) first = f.Pointer();
  }
  if (first != 0) {
    f.Get(first);
    f.memo()[0] ^= 1;
    f.Put();
  }
  f.Close();
  f.Open();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  size_t rest = size - 8;
  const size_t dat = std::min<size_t>(Length(data), rest);
  rest -= dat;
  const size_t mem = std::min<size_t>(Length(data + 4), rest);
  const uint8_t* p = data + 8;
  tq::test::SimFs fs;
  fs.SetContents("BIBLE.DAT", std::vector<uint8_t>(p, p + dat));
  fs.SetContents("BIBLE.MEM", std::vector<uint8_t>(p + dat, p + dat + mem));
  fs.SetContents("BIBLE.K01", std::vector<uint8_t>(p + dat + mem, data + size));
  try {
    tq::MythFile f(fs, ".", "TQ94");
    Exercise(f);
  } catch (const tq::FatalFileError&) {
  }
  return 0;
}
