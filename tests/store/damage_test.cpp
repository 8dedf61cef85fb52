// Damage and tampering: a flipped bit, a cut file, a moved, swapped or
// older block, or a file from another set or owner ends in a fitting error
// code, reported back or fatal, or opens with exactly the original
// content. Never different content, never a crash.
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <set>

#include "store/file_declaration.h"
#include "store/file_names.h"
#include "store/file_set_writer.h"
#include "store/keyed_store.h"
#include "store/store_format.h"
#include "tests/store/store_fixture.h"

namespace tq::test {
namespace {

// Three records, one rewritten: both slots of the data and key files hold
// valid images (the older one a commit behind), and the memo file holds a
// slot no table needs any more.
class DamageTest : public ::testing::Test {
 public:
  struct FileBytes {
    std::vector<uint8_t> dat, mem, k01;
  };

 protected:
  void SetUp() override {
    Load(fs_, {Rec('A', "alpha"), Rec('B', "beta"), Rec('C', "gamma")});
    older_ = Files(fs_);
    {
      MythFile f(fs_, ".", kOwner);
      f.Open();
      f.Get(2);
      SetMemo(f, "beta, rewritten");
      f.Put();
      ASSERT_EQ(f.ErrorCode(), 0);
    }
    current_ = Files(fs_);
    MythFile f(fs_, ".", kOwner);
    ASSERT_EQ(OpenLikeProgram(f), 0);
    expected_ = Take(f);
    ASSERT_EQ(expected_.size(), 3u);
  }

  static FileBytes Files(SimFs& fs) {
    return {fs.Contents(kDat), fs.Contents(kMem), fs.Contents(kK01)};
  }
  static void Put(SimFs& fs, const FileBytes& b) {
    fs.SetContents(kDat, b.dat);
    fs.SetContents(kMem, b.mem);
    fs.SetContents(kK01, b.k01);
  }

  // Opens the files as the program does and returns "" when the outcome is
  // allowed: an allowed code (reported back or fatal), or a clean open with
  // exactly the expected records.
  std::string Examine(const FileBytes& files, const std::set<int>& allowed,
                      const char* owner = kOwner) {
    SimFs disk;
    Put(disk, files);
    try {
      MythFile f(disk, ".", owner);
      const int code = OpenLikeProgram(f);
      if (code != 0) {
        return allowed.count(code) ? "" : "reported code " + std::to_string(code);
      }
      if (Take(f) != expected_) return "opened with different content";
      return "";
    } catch (const FatalFileError& e) {
      return allowed.count(e.code) ? ""
                                   : "fatal code " + std::to_string(e.code) + " in " + e.heading;
    }
  }

  // The code of the open, or of the first read of a record that fails.
  int CodeOf(const FileBytes& files, const char* owner = kOwner) {
    SimFs disk;
    Put(disk, files);
    try {
      MythFile f(disk, ".", owner);
      f.Open();
      if (f.ErrorCode() != 0) return f.ErrorCode();
      Take(f);
      return 0;
    } catch (const FatalFileError& e) {
      return e.code;
    }
  }

  SimFs fs_;
  FileBytes older_, current_;
  Snapshot expected_;
};

const std::set<int> kDatCodes = {kDataFileDoesNotMatchProgram, kInvalidDataFile,
                                 kKeyAndFileMismatch};
const std::set<int> kMemCodes = {kInvalidMemoFile};
const std::set<int> kKeyCodes = {kInvalidKeyFile, kKeyFileMustBeRebuilt};

std::vector<uint8_t>& Part(DamageTest::FileBytes& b, int which) {
  return which == 0 ? b.dat : which == 1 ? b.mem : b.k01;
}

TEST_F(DamageTest, BitFlips) {
  std::mt19937 random(1994);
  int flips = 0;
  for (int which = 0; which < 3; ++which) {
    const std::set<int>& allowed = which == 0 ? kDatCodes : which == 1 ? kMemCodes : kKeyCodes;
    const size_t size = Part(current_, which).size();
    std::set<size_t> offsets;
    // Every byte of the clear prefixes and nonces, a stride through the
    // rest, the edges of every memo slot, and seeded positions.
    for (size_t o = 0; o < 128 && o < size; ++o) offsets.insert(o);
    for (size_t slot = 8192; which != 1 && slot < size; slot += which == 0 ? 8192 : 4096) {
      for (size_t o = slot; o < slot + 128; ++o) offsets.insert(o);
    }
    for (size_t o = 0; o < size; o += 13) offsets.insert(o);
    if (which == 1) {
      for (size_t slot = 4096; slot < size; slot += 16384) {
        for (size_t o = 0; o < 64; ++o) {
          offsets.insert(slot + o);
          offsets.insert(slot + kMemoSlotBytes - 1 - o);
        }
      }
    }
    for (int i = 0; i < 300; ++i) offsets.insert(random() % size);
    for (size_t offset : offsets) {
      FileBytes damaged = current_;
      Part(damaged, which)[offset] ^= static_cast<uint8_t>(1u << (random() % 8));
      const std::string result = Examine(damaged, allowed);
      EXPECT_EQ(result, "") << "file " << which << ", byte " << offset;
      ++flips;
    }
  }
  std::printf("bit flips checked: %d\n", flips);
}

TEST_F(DamageTest, Truncations) {
  for (int which = 0; which < 3; ++which) {
    const std::set<int>& allowed = which == 0 ? kDatCodes : which == 1 ? kMemCodes : kKeyCodes;
    const size_t size = Part(current_, which).size();
    std::set<size_t> lengths = {0, 1, size - 1};
    for (size_t l = 0; l < size; l += 512) lengths.insert(l);
    for (size_t boundary :
         {4096ul, 8192ul, 16384ul, 4096ul + 16384, 4096ul + 2 * 16384, 4096ul + 3 * 16384}) {
      for (size_t l : {boundary - 1, boundary, boundary + 1}) {
        if (l < size) lengths.insert(l);
      }
    }
    for (size_t length : lengths) {
      FileBytes damaged = current_;
      Part(damaged, which).resize(length);
      EXPECT_EQ(Examine(damaged, allowed), "") << "file " << which << " cut to " << length;
    }
  }
}

TEST_F(DamageTest, FixedCases) {
  SimFs other_set;
  Load(other_set, {Rec('A', "alpha"), Rec('B', "beta, rewritten"), Rec('C', "gamma")});
  const FileBytes foreign = Files(other_set);

  auto with = [this](auto change) {
    FileBytes b = current_;
    change(b);
    return b;
  };
  auto move_block = [](std::vector<uint8_t>& bytes, size_t from, size_t to, size_t length) {
    std::copy(bytes.begin() + from, bytes.begin() + from + length, bytes.begin() + to);
  };
  // Which data-file slot holds the newest table: after one commit, slot 1.
  struct Case {
    const char* name;
    FileBytes files;
    int code;
  } cases[] = {
      {"unchanged", current_, 0},
      {"another owner", current_, kDataFileDoesNotMatchProgram},
      {"memo file of another set", with([&](FileBytes& b) { b.mem = foreign.mem; }),
       kInvalidMemoFile},
      {"key file of another set", with([&](FileBytes& b) { b.k01 = foreign.k01; }),
       kInvalidKeyFile},
      {"data file of another set", with([&](FileBytes& b) { b.dat = foreign.dat; }),
       kInvalidMemoFile},
      {"older key file", with([&](FileBytes& b) { b.k01 = older_.k01; }), kKeyFileMustBeRebuilt},
      {"older data file", with([&](FileBytes& b) { b.dat = older_.dat; }), kKeyAndFileMismatch},
      {"older memo file", with([&](FileBytes& b) { b.mem = older_.mem; }), kInvalidMemoFile},
      {"newest data slot damaged", with([](FileBytes& b) { b.dat[8192 + 200] ^= 1; }),
       kKeyAndFileMismatch},
      {"older data slot damaged", with([](FileBytes& b) { b.dat[200] ^= 1; }), 0},
      {"older slot copied over the newest",
       with([&](FileBytes& b) { move_block(b.dat, 0, 8192, 8192); }), kKeyAndFileMismatch},
      {"data and memo files swapped", with([](FileBytes& b) { std::swap(b.dat, b.mem); }),
       kInvalidDataFile},
      {"memo file in place of the key file", with([](FileBytes& b) { b.k01 = b.mem; }),
       kInvalidKeyFile},
      {"key file in place of the memo file", with([](FileBytes& b) { b.mem = b.k01; }),
       kInvalidMemoFile},
      {"two memo slots swapped", with([&](FileBytes& b) {
         const size_t first = MemoSlotOffset(2), second = MemoSlotOffset(3);
         std::vector<uint8_t> slot(b.mem.begin() + first, b.mem.begin() + first + 16384);
         move_block(b.mem, second, first, 16384);
         std::copy(slot.begin(), slot.end(), b.mem.begin() + second);
       }),
       kInvalidMemoFile},
      {"all zeros", with([](FileBytes& b) { std::fill(b.dat.begin(), b.dat.end(), 0); }),
       kInvalidDataFile},
  };
  for (const Case& c : cases) {
    const char* owner = std::string_view(c.name) == "another owner" ? "XXXX" : kOwner;
    EXPECT_EQ(CodeOf(c.files, owner), c.code) << c.name;
    EXPECT_EQ(Examine(c.files, {c.code}, owner), "") << c.name;
  }
  // All three restored from one older copy: a consistent older state.
  SimFs backup;
  Put(backup, older_);
  MythFile f(backup, ".", kOwner);
  f.Open();
  ASSERT_EQ(f.ErrorCode(), 0);
  f.Get(2);
  EXPECT_EQ(f.memo()[4], ' ');  // "beta" without ", rewritten"
}

// Files that authenticate but were written for another declaration.
TEST_F(DamageTest, LayoutOrKeyPropertiesOfAnotherDeclarationAreFatal) {
  const FileDeclaration& bible = BibleDeclaration();
  const FileNames names = BuildFileNames(".", bible.name, bible.key.number);
  StoredLayout shorter_memo = LayoutFor(bible);
  shorter_memo.memo_length = 100;
  StoredLayout no_reuse = LayoutFor(bible);
  no_reuse.flags &= static_cast<uint8_t>(~kLayoutReuse);
  const uint8_t case_sensitive = KeyPropertiesFor(bible.key) & ~kKeyCaseBlind;
  struct Case {
    const char* name;
    StoredLayout layout;
    uint8_t properties;
    int code;
  } cases[] = {
      {"memo length differs", shorter_memo, KeyPropertiesFor(bible.key), kInvalidRecordDeclaration},
      {"reuse of deleted space differs", no_reuse, KeyPropertiesFor(bible.key),
       kInvalidRecordDeclaration},
      {"key properties differ", LayoutFor(bible), case_sensitive, kInvalidKeyDeclaration},
  };
  for (const Case& c : cases) {
    SimFs disk;
    const FileStatus written =
        WriteFileSet(disk, names, c.layout, c.properties, kOwner, {Rec('A')}, false);
    ASSERT_TRUE(written.ok()) << written.text();
    MythFile f(disk, ".", kOwner);
    try {
      f.Open();
      ADD_FAILURE() << c.name << ": opened with code " << f.ErrorCode();
    } catch (const FatalFileError& e) {
      EXPECT_EQ(e.code, c.code) << c.name;
      EXPECT_EQ(e.heading, "ERROR IN OPEN") << c.name;
    }
  }
}

TEST_F(DamageTest, ReadErrorWhileOpeningIsFatal) {
  for (int read = 0; read < 5; ++read) {  // data, memo header, the two change marks, key file
    SimFs disk;
    Put(disk, current_);
    disk.read_fail_at = read;
    MythFile f(disk, ".", kOwner);
    try {
      f.Open();
      ADD_FAILURE() << "read " << read << " failed, yet the open succeeded";
    } catch (const FatalFileError& e) {
      EXPECT_EQ(e.heading, "ERROR IN OPEN");
      EXPECT_EQ(e.os_error, EIO);
    }
  }
  SimFs disk;
  Put(disk, current_);
  MythFile f(disk, ".", kOwner);
  f.Open();
  ASSERT_EQ(f.ErrorCode(), 0);
  disk.read_fail_at = disk.Reads();
  try {
    f.Get(1);
    ADD_FAILURE() << "a failed read gave a record";
  } catch (const FatalFileError& e) {
    EXPECT_EQ(e.heading, "ERROR FROM GET");
    EXPECT_EQ(e.os_error, EIO);
  }
}

// A key file two commits behind cannot be what a crash leaves: it is an
// older copy of itself and is refused, where one commit behind is rebuilt.
TEST_F(DamageTest, KeyFileTwoCommitsBehindIsRefused) {
  {
    MythFile f(fs_, ".", kOwner);
    f.Open();
    f.Get(1);
    SetMemo(f, "alpha, rewritten");
    f.Put();
    ASSERT_EQ(f.ErrorCode(), 0);
  }
  FileBytes files = Files(fs_);
  files.k01 = current_.k01;
  EXPECT_EQ(CodeOf(files), kKeyFileMustBeRebuilt);
  files.k01 = older_.k01;
  EXPECT_EQ(CodeOf(files), kInvalidKeyFile);
}

}  // namespace
}  // namespace tq::test
