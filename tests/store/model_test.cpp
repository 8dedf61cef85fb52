// Seeded random sequences of add, rewrite, delete and reads against a
// plain map of the records, with the file reopened every few operations.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

#include "store/store_format.h"
#include "tests/store/store_fixture.h"

namespace tq::test {
namespace {

// What the test holds to be stored under one record number, the key of the map. The text has no
// trailing blanks, so that it compares equal to what TextOf returns.
struct ModelRecord {
  uint8_t key;
  std::string text;
};

// Cuts the blanks that pad the memo. For an all-blank memo find_last_not_of gives npos, npos + 1
// wraps to 0 and the result is "", which matches a record stored with an empty text.
std::string TextOf(MythFile& f) {
  std::string text(f.memo().begin(), f.memo().end());
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(ModelTest, RandomSequencesAgreeWithAMap) {
  // The two pairs of letters fold together, so at most eight records are live at once. With the
  // lowest free number given to each add, the numbers 1 to 8 drawn below reach them all.
  const uint8_t keys[] = {'a', 'A', 'b', 'B', 'c', ' ', 0, 255, 0x82, 0x90};
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    std::mt19937 random(seed);
    SimFs fs;
    Load(fs, {});
    auto file = std::make_unique<MythFile>(fs, ".", kOwner);
    file->Open();
    ASSERT_EQ(file->ErrorCode(), 0);
    std::map<uint32_t, ModelRecord> model;
    // Tells whether a record other than except has this key, without regard to case. Numbers start
    // at 1, so an add passes 0 to leave none out; a rewrite passes its own number, since a record
    // may keep its key or change its case.
    auto held = [&](uint8_t key, uint32_t except) {
      for (const auto& [r, m] : model) {
        if (r != except && FoldKey(m.key) == FoldKey(key)) return true;
      }
      return false;
    };
    for (int step = 0; step < 40; ++step) {
      const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
      const uint8_t key = keys[random() % std::size(keys)];
      const std::string text = random() % 4 == 0 ? "" : "text " + std::to_string(random() % 1000);
      const uint32_t record = 1 + random() % 8;
      switch (random() % 4) {
        case 0: {  // add
          file->Clear();
          file->initial() = key;
          SetMemo(*file, text);
          file->Add();
          if (held(key, 0)) {
            ASSERT_EQ(file->ErrorCode(), kCreatesDuplicateKey) << where;
          } else {
            ASSERT_EQ(file->ErrorCode(), 0) << where;
            // An add takes the lowest free number: with 1 and 3 live it must give 2.
            uint32_t expected = 1;
            while (model.count(expected)) ++expected;
            ASSERT_EQ(file->Pointer(), expected) << where;
            model[expected] = {key, text};
          }
          break;
        }
        case 1: {  // rewrite
          file->Get(record);
          if (!model.count(record)) {
            ASSERT_EQ(file->ErrorCode(), kRecordNotFound) << where;
            // The Get that found nothing leaves no current record, so the Put must be refused
            // rather than rewrite the record read before.
            file->Put();
            ASSERT_EQ(file->ErrorCode(), kRecordNotAvailable) << where;
            break;
          }
          file->initial() = key;
          SetMemo(*file, text);
          file->Put();
          if (held(key, record)) {
            ASSERT_EQ(file->ErrorCode(), kCreatesDuplicateKey) << where;
          } else {
            ASSERT_EQ(file->ErrorCode(), 0) << where;
            model[record] = {key, text};
          }
          break;
        }
        case 2: {  // delete
          file->Get(record);
          file->Delete();
          // erase returns 1 or 0, so this one line both updates the model and picks the code to
          // expect.
          ASSERT_EQ(file->ErrorCode(), model.erase(record) ? 0 : kRecordNotAvailable) << where;
          break;
        }
        default: {  // read by number
          file->Get(record);
          if (model.count(record)) {
            ASSERT_EQ(file->ErrorCode(), 0) << where;
            ASSERT_EQ(file->initial(), model[record].key) << where;
            ASSERT_EQ(TextOf(*file), model[record].text) << where;
          } else {
            ASSERT_EQ(file->ErrorCode(), kRecordNotFound) << where;
          }
        }
      }
      // Steps 6, 13, 20, 27 and 34 reopen the set on the same SimFs, so the reads that follow
      // depend on what was stored.
      if (step % 7 == 6) {
        file.reset();
        file = std::make_unique<MythFile>(fs, ".", kOwner);
        file->Open();
        ASSERT_EQ(file->ErrorCode(), 0) << where;
      }
      // Key order, forwards: ascending folded key, every record once.
      ASSERT_EQ(file->Records(), model.size()) << where;
      file->SetToStartOfKey();
      // Below the lowest key, 0, so that a record with key 0 passes the first comparison. The
      // comparison is strict, so two equal folded keys fail too.
      int previous = -1;
      size_t seen = 0;
      for (file->Next(); file->ErrorCode() == 0; file->Next()) {
        const uint32_t r = file->Pointer();
        ASSERT_TRUE(model.count(r)) << where;
        ASSERT_EQ(file->initial(), model[r].key) << where;
        ASSERT_GT(FoldKey(file->initial()), previous) << where;
        previous = FoldKey(file->initial());
        ++seen;
      }
      ASSERT_EQ(seen, model.size()) << where;
    }
  }
}

}  // namespace
}  // namespace tq::test
