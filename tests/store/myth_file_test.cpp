// The myth file's operations: results, error codes, key order, record
// numbers, the record buffer and the file names.
#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>

#include "store/file_names.h"
#include "store/myth_file.h"
#include "tests/store/store_fixture.h"

namespace tq::test {
namespace {

// The file object exists from the start but is neither opened nor given files. Tests can therefore
// use its buffer and names on an empty disk, or load and damage the disk themselves before they
// call Open.
class MythFileTest : public ::testing::Test {
 protected:
  // Records get their numbers from the list order, starting at 1, and the tests rely on this. The
  // ASSERT needs a void function and returns from this helper alone, so a test goes on after a
  // failed open, with the failure recorded.
  void OpenWith(const std::vector<LoadRecord>& records) {
    Load(fs, records);
    file.Open();
    ASSERT_EQ(file.ErrorCode(), 0) << file.ErrorText();
  }
  // Reads forwards from the start of the key; the key characters read.
  std::string ForwardKeys() {
    std::string keys;
    file.SetToStartOfKey();
    // The loop ends on a nonzero code of whatever kind, so a failing read shows up as a shorter
    // string and not as an endless loop. Afterwards the sequence stands past the last record and
    // the code is nonzero, so a test that needs a current record must Get it again.
    for (file.Next(); file.ErrorCode() == 0; file.Next()) keys += static_cast<char>(file.initial());
    return keys;
  }
  // Must stay declared before the file, which is built on a reference to it. Members are destroyed
  // in reverse order, so the disk also outlives the file.
  SimFs fs;
  MythFile file{fs, ".", kOwner};
};

// Every code whose text is fixed, by its name: the number is what users
// see and the stored procedures compare, the text what the stop box, the
// form and the fatal report show beside it.
TEST(FileErrorTextTest, NamesNumbersAndTexts) {
  // The constant and its number are kept apart on purpose: a renumbered constant still finds a
  // text, but no longer equals the literal beside it.
  const struct {
    int named;
    int number;
    const char* text;
  } cases[] = {
      {kNoFileError, 0, ""},
      {kInvalidFunctionNumber, 1, "INVALID FUNCTION NUMBER"},
      {kFileNotFound, 2, "FILE NOT FOUND"},
      {kPathNotFound, 3, "PATH NOT FOUND"},
      {kTooManyOpenFiles, 4, "TOO MANY OPEN FILES"},
      {kAccessDenied, 5, "ACCESS DENIED"},
      {kInvalidHandle, 6, "INVALID HANDLE"},
      {kMemoryCorrupted, 7, "MEMORY CORRUPTED"},
      {kInsufficientMemory, 8, "INSUFFICIENT MEMORY"},
      {kInvalidMemoryBlockAddress, 9, "INVALID MEMORY BLOCK ADDRESS"},
      {kInvalidEnvironment, 10, "INVALID ENVIRONMENT"},
      {kInvalidFormat, 11, "INVALID FORMAT"},
      {kInvalidAccessCode, 12, "INVALID ACCESS CODE"},
      {kInvalidData, 13, "INVALID DATA"},
      {kUnknownDosError, 14, "UNKNOWN DOS ERROR"},
      {kInvalidDrive, 15, "INVALID DRIVE"},
      {kCannotDeleteCurrentDirectory, 16, "CAN'T DELETE CURRENT DIRECTORY"},
      {kNotSameDevice, 17, "NOT SAME DEVICE"},
      {kNoMoreFiles, 18, "NO MORE FILES"},
      {kDataFileDoesNotMatchProgram, 27, "DATA FILE DOES NOT MATCH PROGRAM"},
      {kFileAlreadyLocked, 32, "FILE IS ALREADY LOCKED"},
      {kRecordNotAvailable, 33, "RECORD NOT AVAILABLE"},
      {kEndOfFile, 34, "END OF FILE"},
      {kRecordNotFound, 35, "RECORD NOT FOUND"},
      {kInvalidDataFile, 36, "INVALID DATA FILE"},
      {kFileNotOpen, 37, "FILE NOT OPEN"},
      {kInvalidKeyFile, 38, "INVALID KEY FILE"},
      {kTooManyKeys, 39, "TOO MANY KEYS"},
      {kCreatesDuplicateKey, 40, "CREATES DUPLICATE KEY"},
      {kInvalidKeyDeclaration, 42, "INVALID KEY DECLARATION"},
      {kRecordAlreadyHeld, 43, "RECORD IS ALREADY HELD"},
      {kInvalidFilename, 45, "INVALID FILENAME"},
      {kKeyFileMustBeRebuilt, 46, "KEY FILE MUST BE REBUILT"},
      {kInvalidRecordDeclaration, 47, "INVALID RECORD DECLARATION"},
      {kFileAlreadyOpen, 51, "FILE ALREADY OPEN"},
      {kNoCreateAttribute, 54, "NO CREATE ATTRIBUTE"},
      {kFileMustBeShared, 55, "FILE MUST BE SHARED"},
      {kKeyAndFileMismatch, 56, "KEY AND FILE MISMATCH"},
      {kInvalidMemoFile, 60, "INVALID MEMO FILE"},
      {kExclusiveAccessRequired, 63, "EXCLUSIVE ACCESS REQUIRED"},
      {kSharingViolation, 64, "SHARING VIOLATION"},
      {kInvalidFileExtension, 66, "INVALID FILE EXTENSION"},
      {kFileOpenedReadOnly, 67, "FILE OPENED READ-ONLY"},
      {kVirtualMemoryError, 68, "VIRTUAL MEMORY ERROR"},
      {kCriticalErrorAbort, 71, "CRITICAL ERROR ABORT"},
      {kMemoFileNotFound, 73, "MEMO FILE NOT FOUND"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.named, c.number) << c.text;
    EXPECT_EQ(FileErrorText(c.named), c.text) << c.number;
  }
  // One past the last code, a negative one and a far one: a number outside the table gets the
  // fallback text and not an empty string.
  for (int code : {74, -1, 1000}) EXPECT_EQ(FileErrorText(code), "UNKNOWN ERROR") << code;
  // Codes 1 to 73 all have a text, those whose texts are our own too.
  ASSERT_EQ(std::size(kFileErrorRows), 73u);
  for (const FileErrorRow& row : kFileErrorRows) {
    // An empty text, or the fallback used as a row's own text, could not be told from a missing
    // row. The lookup must also return this row's text, so two rows with the same code and
    // different texts would fail here.
    EXPECT_FALSE(row.text.empty()) << row.name;
    EXPECT_NE(row.text, "UNKNOWN ERROR") << row.name;
    EXPECT_EQ(FileErrorText(row.code), row.text) << row.name;
  }
}

TEST(FileNamesTest, DerivedNamesAndRefusedExtensions) {
  // A declared extension stays on the data file, while the memo and key names replace it. Refused
  // are extensions that look like the store's own companion files, in either letter case: "m00"
  // and "i42" fail as "K01" does. "K1" has one digit too few to clash and passes. A path without a
  // name part is a different error.
  struct Case {
    const char* declared;
    int error;
    const char* data;
    const char* memo;
    const char* key;
  } cases[] = {
      {"BIBLE.DAT", 0, "BIBLE.DAT", "BIBLE.MEM", "BIBLE.K01"},
      {"BIBLE", 0, "BIBLE.DAT", "BIBLE.MEM", "BIBLE.K01"},
      {"sub/NOTES.TXT", 0, "sub/NOTES.TXT", "sub/NOTES.MEM", "sub/NOTES.K01"},
      {"X.MEM", kInvalidFileExtension, "", "", ""},
      {"X.m00", kInvalidFileExtension, "", "", ""},
      {"X.LOG", kInvalidFileExtension, "", "", ""},
      {"X.T00", kInvalidFileExtension, "", "", ""},
      {"X.K01", kInvalidFileExtension, "", "", ""},
      {"X.i42", kInvalidFileExtension, "", "", ""},
      {"X.K1", 0, "X.K1", "X.MEM", "X.K01"},
      {"", kInvalidFilename, "", "", ""},
      {"dir/", kInvalidFilename, "", "", ""},
  };
  for (const Case& c : cases) {
    const FileNames n = BuildFileNames(".", c.declared, 1);
    EXPECT_EQ(n.error, c.error) << c.declared;
    // Refused rows carry empty names as fillers, so the code alone is compared for them.
    if (c.error != 0) continue;
    EXPECT_EQ(n.data, c.data);
    EXPECT_EQ(n.memo, c.memo);
    EXPECT_EQ(n.key, c.key);
  }
  // The key number is written as two digits in base 36: 37 is 1 * 36 + 1, hence "11", where
  // decimal would give "37". The folder is put in front here, while "." in the rows above adds
  // nothing.
  EXPECT_EQ(BuildFileNames("/d", "BIBLE.DAT", 37).key, "/d/BIBLE.K11");
}

TEST_F(MythFileTest, FileNameBeforeAndWhileOpen) {
  // The name follows the state of the file: as declared while closed, the full path while open,
  // and as declared again after Close.
  EXPECT_EQ(file.FileName(), "BIBLE.DAT");
  OpenWith({Rec('B')});
  EXPECT_EQ(file.FileName(), "/sim/BIBLE.DAT");
  file.Close();
  EXPECT_EQ(file.FileName(), "BIBLE.DAT");
  // A longer path is cut to 99 characters.
  const std::string deep(120, 'd');
  ASSERT_TRUE(WriteNewFileSet(fs, deep, kOwner, {}, false).ok());
  MythFile far(fs, deep, kOwner);
  far.Open();
  ASSERT_EQ(far.ErrorCode(), 0);
  // "/sim/" takes 5 of the 99 characters, so 94 of the 120 letters remain and the file's own name
  // is cut off entirely. The cut affects the reported name; the open above still worked on the
  // full path.
  EXPECT_EQ(far.FileName(), ("/sim/" + deep).substr(0, 99));
}

TEST_F(MythFileTest, BufferStartsBlankAndLinesOverlayTheMemo) {
  EXPECT_EQ(file.initial(), ' ');
  for (uint8_t c : file.memo()) ASSERT_EQ(c, ' ');
  file.memo()[0] = 'a';
  file.memo()[75] = 'b';
  file.memo()[76] = 'c';
  file.memo()[kMemoLength - 76] = 'd';
  file.memo()[kMemoLength - 1] = 'e';
  EXPECT_EQ(file.line(1)[0], 'a');
  EXPECT_EQ(file.line(1)[75], 'b');
  EXPECT_EQ(file.line(2)[0], 'c');
  EXPECT_EQ(file.line(200)[0], 'd');
  EXPECT_EQ(file.line(200)[75], 'e');
}

TEST_F(MythFileTest, ClearFills) {
  const std::pair<Fill, uint8_t> cases[] = {
      {Fill::kLowest, 0}, {Fill::kHighest, 255}, {Fill::kBlank, ' '}};
  for (const auto& [fill, c] : cases) {
    file.Clear(fill);
    EXPECT_EQ(file.initial(), c);
    EXPECT_EQ(std::count(file.memo().begin(), file.memo().end(), c), kMemoLength);
  }
  // The loop above ended with a blank fill, so without this letter a Clear() that did nothing
  // would pass.
  file.memo()[5] = 'x';
  file.Clear();
  EXPECT_EQ(file.memo()[5], ' ');
}

TEST_F(MythFileTest, OpenResults) {
  // The damage functions capture nothing, which lets them convert to plain function pointers. The
  // code and open_after are separate because a nonzero code does not always mean a closed file: a
  // read-only data file reports 67 and is open all the same.
  struct Case {
    const char* name;
    void (*damage)(SimFs&);
    int code;
    bool open_after;
  } cases[] = {
      {"all present", [](SimFs&) {}, 0, true},
      {"data file missing", [](SimFs& f) { f.Remove(kDat); }, kFileNotFound, false},
      {"memo file missing", [](SimFs& f) { f.Remove(kMem); }, kMemoFileNotFound, false},
      {"key file missing", [](SimFs& f) { f.Remove(kK01); }, kKeyFileMustBeRebuilt, false},
      {"data file read-only", [](SimFs& f) { f.read_only.insert(kDat); }, kFileOpenedReadOnly,
       true},
      {"memo file empty", [](SimFs& f) { f.SetContents(kMem, {}); }, kInvalidMemoFile, false},
      {"key file empty", [](SimFs& f) { f.SetContents(kK01, {}); }, kInvalidKeyFile, false},
  };
  for (const Case& c : cases) {
    SimFs sim;
    Load(sim, {Rec('B', "text")});
    c.damage(sim);
    // Counted after the damage, so that the comparison below covers the open alone, together with
    // the one Records() may make.
    const int writes_before = sim.MutatingCalls();
    MythFile f(sim, ".", kOwner);
    f.Open();
    // The code and text are compared before Records() is called, since that call can open the file
    // again and so change them.
    EXPECT_EQ(f.ErrorCode(), c.code) << c.name;
    EXPECT_EQ(f.ErrorText(), FileErrorText(c.code)) << c.name;
    EXPECT_EQ(f.Records() > 0, c.open_after) << c.name;  // Records() opens a closed file
    EXPECT_EQ(sim.MutatingCalls(), writes_before) << c.name << ": open wrote";
  }
}

TEST_F(MythFileTest, SecondOpenAndSecondProgramRefused) {
  OpenWith({Rec('B')});
  file.Open();
  EXPECT_EQ(file.ErrorCode(), kFileAlreadyOpen);
  // A second object on the same disk gets the lock error, not the already-open one. It also shows
  // that the refused second open above did not give up the lock the first object holds.
  MythFile other(fs, ".", kOwner);
  other.Open();
  EXPECT_EQ(other.ErrorCode(), kFileAlreadyLocked);
  file.Close();
  other.Open();
  EXPECT_EQ(other.ErrorCode(), 0);
}

TEST_F(MythFileTest, CreateRefusedAndTouchesNothing) {
  file.Create();  // no files at all
  EXPECT_EQ(file.ErrorCode(), kNoCreateAttribute);
  EXPECT_TRUE(fs.Names().empty());
  EXPECT_EQ(fs.MutatingCalls(), 0);
  // The same refusal must come when the files exist: a Create that went ahead would empty the data
  // file, which the comparison of its bytes would show.
  Load(fs, {Rec('B')});
  const auto before = fs.Contents(kDat);
  file.Create();
  EXPECT_EQ(file.ErrorCode(), kNoCreateAttribute);
  EXPECT_EQ(fs.Contents(kDat), before);
}

TEST_F(MythFileTest, EmptyFile) {
  OpenWith({});
  EXPECT_EQ(file.Records(), 0u);
  EXPECT_TRUE(file.Eof());
  EXPECT_TRUE(file.Bof());
  file.SetToStartOfKey();
  EXPECT_TRUE(file.Eof());
  EXPECT_TRUE(file.Bof());
  // The two codes tell the ways of reading apart: a record number without a record is not found,
  // while a step in key order with nothing left to read is not available. With no records both
  // ends are reached at once, so Eof and Bof hold together.
  file.Get(0);
  EXPECT_EQ(file.ErrorCode(), kRecordNotFound);
  file.Next();
  EXPECT_EQ(file.ErrorCode(), kRecordNotAvailable);
  file.Previous();
  EXPECT_EQ(file.ErrorCode(), kRecordNotAvailable);
}

TEST_F(MythFileTest, OneRecordLookAheadEndOfFile) {
  OpenWith({Rec('B', "only")});
  file.SetToStartOfKey();
  EXPECT_FALSE(file.Eof());
  file.Next();
  ASSERT_EQ(file.ErrorCode(), 0);
  // Being true right after the last successful read is what lets a loop of "while not Eof, Next"
  // finish without a failing read.
  EXPECT_TRUE(file.Eof());  // at once, before another read
  EXPECT_EQ(file.Pointer(), 1u);
  // Zeros differ both from the record's 'B' and from a blank buffer, so the checks below catch a
  // failed read that refills or clears the buffer.
  file.Clear(Fill::kLowest);
  file.Next();
  EXPECT_EQ(file.ErrorCode(), kRecordNotAvailable);
  EXPECT_EQ(file.initial(), 0);  // buffer unchanged
  EXPECT_EQ(file.memo()[0], 0);
  EXPECT_EQ(file.Pointer(), 0u);
  // The same backwards.
  file.SetToStartOfKey();
  EXPECT_FALSE(file.Bof());
  file.Previous();
  ASSERT_EQ(file.ErrorCode(), 0);
  EXPECT_EQ(file.initial(), 'B');
  EXPECT_TRUE(file.Bof());
}

TEST_F(MythFileTest, KeyOrderIsCaseBlindWithBlanksAndAllCodes) {
  // Letters compare in upper case and other codes by their value, so 'b' falls between 'A' and
  // 'c', after the blank and before 0x82.
  OpenWith({Rec('b'), Rec(' '), Rec('A'), Rec(0x82), Rec(0), Rec(0xFF), Rec('c')});
  // The length is given because the text starts with a zero byte, at which a plain literal would
  // end.
  EXPECT_EQ(ForwardKeys(), std::string("\0 Abc\x82\xFF", 7));
  std::string backwards;
  // The start position serves both directions: Next from it reads the lowest key, Previous the
  // highest.
  file.SetToStartOfKey();
  for (file.Previous(); file.ErrorCode() == 0; file.Previous())
    backwards += static_cast<char>(file.initial());
  // The literal is split because 'c', 'b' and 'A' are hex digits and would otherwise be read as
  // part of the escape \x82.
  EXPECT_EQ(backwards, std::string("\xFF\x82"
                                   "cbA \0",
                                   7));
  EXPECT_EQ(file.Records(), 7u);
}

TEST_F(MythFileTest, DuplicatesRefusedWithoutRegardToCase) {
  OpenWith({Rec('B', "capital"), Rec('e')});
  // The rows run in order on one open file and accepted changes stay. After the fifth row record 2
  // has the key 'E', and the last two rows add a record each.
  struct Case {
    const char* name;
    uint8_t key;
    bool rewrite;  // of record 2 ('e')
    int code;
  } cases[] = {
      {"add small of existing capital", 'b', false, kCreatesDuplicateKey},
      {"add capital of existing small", 'E', false, kCreatesDuplicateKey},
      {"add same", 'B', false, kCreatesDuplicateKey},
      {"rewrite to another's key", 'b', true, kCreatesDuplicateKey},
      {"rewrite to own key in the other case", 'E', true, 0},
      {"accented small letter is its own key", 0x82, false, 0},  // e-acute vs E-acute (0x90)
      {"accented capital", 0x90, false, 0},
  };
  for (const Case& c : cases) {
    // Taken anew for each row, since accepted rows change the set. Reading the whole set moves the
    // current record, so a rewrite has to Get record 2 afterwards.
    const Snapshot before = Take(file);
    if (c.rewrite) {
      file.Get(2);
      file.initial() = c.key;
      // The duplicate check must leave out the record being rewritten: 'E' folds to the same key
      // as its own stored 'e' and is accepted, while 'b' meets record 1 and is refused.
      file.Put();
    } else {
      file.Clear();
      file.initial() = c.key;
      file.Add();
    }
    EXPECT_EQ(file.ErrorCode(), c.code) << c.name;
    if (c.code != 0) {
      EXPECT_EQ(Take(file), before) << c.name << ": something was stored";
    }
  }
}

// After a delete the sequence stands where the record was: read next
// gives the record that followed it in key order, read previous the one
// before it, whichever way the record was reached.
TEST(MythFileDeleteTest, ReadsGoOnFromWhereTheDeletedRecordStood) {
  struct Row {
    uint32_t deleted;     // record number, the records loaded as A B C D
    char next, previous;  // '-': past the end (RECORD NOT AVAILABLE)
  } const rows[] = {{1, 'B', '-'}, {2, 'C', 'A'}, {3, 'D', 'B'}, {4, '-', 'C'}};
  for (const Row& row : rows) {
    for (const bool forwards : {true, false}) {
      SCOPED_TRACE(std::to_string(row.deleted) + (forwards ? ", then next" : ", then previous"));
      // Both directions need a fresh set, because the delete and the read after it change the
      // records and the position.
      SimFs fs;
      Load(fs, {Rec('A'), Rec('B'), Rec('C'), Rec('D')});
      MythFile file(fs, ".", kOwner);
      file.Open();
      ASSERT_EQ(file.ErrorCode(), 0);
      // Reached by number and not by reading in key order, so the place to go on from must come
      // from the record itself. For record 2 that place lies between A and C.
      file.Get(row.deleted);
      file.Delete();
      ASSERT_EQ(file.ErrorCode(), 0);
      forwards ? file.Next() : file.Previous();
      const char want = forwards ? row.next : row.previous;
      if (want == '-') {
        EXPECT_EQ(file.ErrorCode(), kRecordNotAvailable);
      } else {
        ASSERT_EQ(file.ErrorCode(), 0);
        EXPECT_EQ(file.initial(), want);
      }
    }
  }
}

TEST_F(MythFileTest, RecordNumbersKeptAndReusedAfterDelete) {
  OpenWith({Rec('A', "a"), Rec('B', "b"), Rec('C', "c")});
  file.Get(2);
  file.Delete();
  EXPECT_EQ(file.ErrorCode(), 0);
  EXPECT_EQ(file.Pointer(), 0u);
  // After the delete no record is current, so Put and Delete have nothing to act on. That is a
  // different code from asking for the deleted number with Get, below.
  file.Put();  // rewrite right after a delete
  EXPECT_EQ(file.ErrorCode(), kRecordNotAvailable);
  file.Delete();
  EXPECT_EQ(file.ErrorCode(), kRecordNotAvailable);
  file.Get(2);
  EXPECT_EQ(file.ErrorCode(), kRecordNotFound);
  EXPECT_EQ(file.Records(), 2u);
  EXPECT_EQ(ForwardKeys(), "AC");

  file.Clear();
  file.initial() = 'Z';
  SetMemo(file, "zed");
  file.Add();
  ASSERT_EQ(file.ErrorCode(), 0);
  EXPECT_EQ(file.Pointer(), 2u);  // the deleted number comes back
  file.Get(3);
  EXPECT_EQ(file.initial(), 'C');  // others keep theirs
  file.Clear();
  file.initial() = 'Q';
  file.Add();
  // Number 2 was the one gap and is taken again, so the next record goes after the highest number,
  // 3.
  EXPECT_EQ(file.Pointer(), 4u);
  // Records 1 to 4 are live now: 0 is no record number, 5 is just past the last, and 300 lies far
  // beyond. A failed Get also leaves the pointer at 0.
  for (uint32_t r : {0u, 5u, 300u}) {
    file.Get(r);
    EXPECT_EQ(file.ErrorCode(), kRecordNotFound) << r;
    EXPECT_EQ(file.Pointer(), 0u);
  }
}

TEST_F(MythFileTest, ChangesSurviveReopenAndSpaceIsReused) {
  OpenWith({Rec('A', "first")});
  // Twenty rewrites of one record. If each took a new slot, the memo file would end with more than
  // twenty; the bound below allows five, which are one live memo, two more and the two slots of
  // marks.
  for (int i = 0; i < 20; ++i) {
    file.Get(1);
    SetMemo(file, "version " + std::to_string(i));
    file.Put();
    ASSERT_EQ(file.ErrorCode(), 0);
  }
  // Copy-on-write keeps at most the live memos plus two in the memo file,
  // beside the two slots of the change marks.
  EXPECT_LE(fs.Contents(kMem).size(), 4096u + 5 * 16384u);
  file.Close();
  // A second object starts with its own blank buffer, so what it shows must come from the disk. It
  // can open because the first one was closed.
  MythFile again(fs, ".", kOwner);
  again.Open();
  ASSERT_EQ(again.ErrorCode(), 0);
  again.Get(1);
  EXPECT_EQ(std::string(again.memo().begin(), again.memo().begin() + 10), "version 19");
  // The rest of the memo must be blank, with no remains of an earlier text.
  for (uint8_t c : std::span(again.memo()).subspan(10)) ASSERT_EQ(c, ' ');
}

TEST_F(MythFileTest, Positioning) {
  OpenWith({Rec('D'), Rec('B'), Rec('F'), Rec('H')});  // numbers 1..4
  struct Case {
    const char* name;
    uint8_t key;
    uint32_t record;
    bool forward;
    int code;
    uint8_t read;
  } cases[] = {
      {"key value, next", 'e', 0, true, 0, 'F'},
      {"exact key value, next", 'D', 0, true, 0, 'D'},
      {"below all", ' ', 0, true, 0, 'B'},
      {"above all", 'Z', 0, true, kRecordNotAvailable, 0},
      {"key value, previous", 'e', 0, false, 0, 'D'},
      {"with record number, next", 'F', 3, true, 0, 'F'},
      {"with record number, previous", 'F', 3, false, 0, 'F'},
  };
  for (const Case& c : cases) {
    file.Clear();
    file.initial() = c.key;
    // The key is taken from the buffer and need not exist. 'e' falls between D and F, so Next
    // gives F and Previous gives D. With a record number the position is on that very entry, and
    // both directions read it.
    file.SetToKeyValue(c.record);
    if (c.forward) file.Next();
    else file.Previous();
    EXPECT_EQ(file.ErrorCode(), c.code) << c.name;
    // After a failed read the buffer still holds the key that was searched for, so there is no
    // record to compare.
    if (c.code == 0) {
      EXPECT_EQ(file.initial(), c.read) << c.name;
    }
  }
  // Skip moves without reading, backwards too, and stops at the ends.
  file.SetToStartOfKey();
  // The key order is B D F H. Skipping two from the start passes B and D, so Next reads F. From F,
  // two back stands on B, and Next reads D.
  file.Skip(2);
  file.Next();
  EXPECT_EQ(file.initial(), 'F');
  file.Skip(-2);
  file.Next();
  EXPECT_EQ(file.initial(), 'D');
  file.Skip(100);
  file.Next();
  EXPECT_EQ(file.ErrorCode(), kRecordNotAvailable);
  EXPECT_TRUE(file.Eof());
  file.SetToStartOfKey();
  // Stops at the start instead of counting below it, so one Next is enough to reach B.
  file.Skip(-5);
  file.Next();
  EXPECT_EQ(file.initial(), 'B');
}

// The list's moves: the same keys and record numbers as Next and Previous,
// without a read of the files (no memo deciphered) and with the memo in
// the buffer left alone; Get then reads the record whole.
TEST_F(MythFileTest, KeyMovesReadNoMemo) {
  OpenWith({Rec('D', "delta"), Rec('B', "beta"), Rec('F', "phi")});  // numbers 1..3
  std::string keys;
  std::vector<uint32_t> numbers;
  file.SetToStartOfKey();
  // Fills the memo with 0xFF, which none of the loaded texts contain, so a key move that touched
  // the memo would show below. The read count is taken after the positioning, so it covers the
  // moves alone.
  file.Clear(Fill::kHighest);
  const int reads = fs.Reads();
  for (file.NextKey(); file.ErrorCode() == 0; file.NextKey()) {
    keys += static_cast<char>(file.initial());
    numbers.push_back(file.Pointer());
  }
  EXPECT_EQ(file.ErrorCode(), kRecordNotAvailable);
  EXPECT_TRUE(file.Eof());
  file.SetToStartOfKey();
  for (file.PreviousKey(); file.ErrorCode() == 0; file.PreviousKey())
    keys += static_cast<char>(file.initial());
  EXPECT_TRUE(file.Bof());
  EXPECT_EQ(keys, "BDFFDB");
  EXPECT_EQ(numbers, (std::vector<uint32_t>{2, 1, 3}));
  // Compared before ForwardKeys, whose Next calls do read memos.
  EXPECT_EQ(fs.Reads(), reads) << "a key move read the files";
  EXPECT_EQ(file.memo()[0], 0xFF) << "the memo was left alone";
  EXPECT_EQ(ForwardKeys(), "BDF");
  file.Get(3);
  EXPECT_EQ(std::string(file.memo().begin(), file.memo().begin() + 3), "phi");
}

TEST_F(MythFileTest, RewriteMovesTheKeyEntry) {
  OpenWith({Rec('A'), Rec('M'), Rec('Z')});
  file.Get(2);
  // Tells folded order from raw order: as a raw code 'y' is greater than 'Z' and would come last,
  // giving "AZy". Compared as 'Y' it stays in the middle.
  file.initial() = 'z' - 1;  // 'y'
  file.Put();
  ASSERT_EQ(file.ErrorCode(), 0);
  EXPECT_EQ(ForwardKeys(), "AyZ");
  file.Get(2);
  EXPECT_EQ(file.initial(), 'y');  // stored as given, compared in upper case
}

TEST_F(MythFileTest, RebuildKeyWritesTheMissingKeyFile) {
  Load(fs, {Rec('B', "b"), Rec('A', "a")});
  fs.Remove(kK01);
  file.Open();
  ASSERT_EQ(file.ErrorCode(), kKeyFileMustBeRebuilt);
  // The refused open left the file closed. The rebuild also completes the open, so the records can
  // be read straight after it.
  file.RebuildKey();
  ASSERT_EQ(file.ErrorCode(), 0);
  EXPECT_TRUE(fs.Has(kK01));
  EXPECT_FALSE(fs.Has("BIBLE.K01.tmp"));
  EXPECT_EQ(ForwardKeys(), "AB");
  // Opening again shows that the key file on disk is accepted, and not just the order held in
  // memory.
  file.Close();
  file.Open();
  EXPECT_EQ(file.ErrorCode(), 0);
}

TEST_F(MythFileTest, ReadOnlyFileStaysOpenForReading) {
  Load(fs, {Rec('B', "text")});
  fs.read_only.insert(kDat);
  const int writes_before = fs.MutatingCalls();
  file.Open();
  EXPECT_EQ(file.ErrorCode(), kFileOpenedReadOnly);
  EXPECT_EQ(ForwardKeys(), "B");
  // Makes record 1 current, so the Put below fails because of the read-only file and not for want
  // of a record. The refusal is a fatal error and not a code to check.
  file.Get(1);
  EXPECT_THROW(file.Put(), FatalFileError);
  EXPECT_EQ(fs.MutatingCalls(), writes_before);
}

// A rebuild may not leave the program going on with a file it cannot
// write: it ends as the open would, with 67, and writes nothing.
TEST_F(MythFileTest, RebuildOfAReadOnlyFileEndsWithReadOnly) {
  Load(fs, {Rec('B', "text")});
  fs.Remove(kK01);
  fs.read_only.insert(kDat);
  // Counted after the key file is removed, so the comparison covers the open and the rebuild.
  const int writes_before = fs.MutatingCalls();
  file.Open();
  ASSERT_EQ(file.ErrorCode(), kKeyFileMustBeRebuilt);
  file.RebuildKey();
  EXPECT_EQ(file.ErrorCode(), kFileOpenedReadOnly);
  EXPECT_EQ(fs.MutatingCalls(), writes_before);
  EXPECT_FALSE(fs.Has(kK01));
}

TEST_F(MythFileTest, OperationsOnAClosedFileAreFatal) {
  try {
    // Unlike Records(), Next does not open a closed file. The error names the operation in its
    // heading and gives the file as declared, since there is no open path to report.
    file.Next();
    FAIL() << "no fatal error";
  } catch (const FatalFileError& e) {
    EXPECT_EQ(e.heading, "ERROR IN NEXT");
    EXPECT_EQ(e.code, kFileNotOpen);
    EXPECT_EQ(e.file, "BIBLE.DAT");
  }
}

TEST(FileSetTest, ReadAll) {
  SimFs fs;
  // The keys 'a' and 'A' are equal once folded. The refusal comes before a file is created, as the
  // empty list of names shows.
  EXPECT_FALSE(WriteNewFileSet(fs, ".", kOwner, {Rec('a'), Rec('A')}, false).ok());  // duplicate
  EXPECT_TRUE(fs.Names().empty());
  Load(fs, {Rec('c', "see"), Rec('A', "ay"), Rec(' ', "")});
  EXPECT_FALSE(WriteNewFileSet(fs, ".", kOwner, {Rec('X')}, false).ok());  // exists
  std::vector<LoadRecord> records;
  ASSERT_TRUE(ReadAllRecords(fs, ".", kOwner, records).ok());
  ASSERT_EQ(records.size(), 3u);
  // The records come back in key order, blank first, and not in the order they were loaded.
  EXPECT_EQ(records[0].initial, ' ');
  EXPECT_EQ(records[1].initial, 'A');
  EXPECT_EQ(records[2].initial, 'c');
  EXPECT_EQ(records[2].memo, Rec('c', "see").memo);
  // The vector still holds three records from the read above, so the check after this one shows
  // that a failed read empties it.
  EXPECT_FALSE(ReadAllRecords(fs, ".", "XXXX", records).ok());
  EXPECT_TRUE(records.empty());
}

// A replacement whose call k fails: up to and including its commit point
// (the new data file renamed to its ready name) the old set is left
// exactly as it was and no temporary stays; after it the failure is
// reported, and the next open puts the new set in place.
TEST(FileSetTest, ReplacementFailingAtEachCall) {
  const auto old_set = [](SimFs& fs) { Load(fs, {Rec('A', "old")}); };
  SimFs probe;
  old_set(probe);
  // A trial run on an identical disk finds how many changing calls a replacement makes and which
  // of them is the commit. Loading the old set makes such calls too, so positions are counted from
  // here.
  const int start = probe.MutatingCalls();
  ASSERT_TRUE(WriteNewFileSet(probe, ".", kOwner, {Rec('B', "new")}, true).ok());
  const int calls = probe.MutatingCalls() - start;
  int commit = -1;
  for (int i = start; i < probe.MutatingCalls(); ++i) {
    const SimFs::Call& call = probe.Log()[i];
    if (call.kind == SimFs::CallKind::kRename && call.path == "BIBLE.DAT.tmp") commit = i - start;
  }
  ASSERT_GE(commit, 0);
  for (int k = 0; k < calls; ++k) {
    SCOPED_TRACE("failing call " + std::to_string(k));
    SimFs fs;
    old_set(fs);
    const std::vector<std::string> names = fs.Names();
    const auto old_dat = fs.Contents(kDat), old_mem = fs.Contents(kMem);
    // The disk counts calls from its creation, so call k of the replacement is offset by those the
    // load has made.
    fs.fail_at = fs.MutatingCalls() + k;
    EXPECT_FALSE(WriteNewFileSet(fs, ".", kOwner, {Rec('B', "new")}, true).ok());
    // Must be switched off before the open below, which may itself have to write to finish the
    // replacement.
    fs.fail_at = -1;
    // The commit call itself belongs to the old side: a rename that fails has not happened. These
    // checks come before the open, so they see what the failed replacement left and not what the
    // open tidied up.
    if (k <= commit) {
      EXPECT_EQ(fs.Names(), names);
      EXPECT_EQ(fs.Contents(kDat), old_dat);
      EXPECT_EQ(fs.Contents(kMem), old_mem);
    }
    MythFile f(fs, ".", kOwner);
    ASSERT_EQ(OpenLikeProgram(f), 0);
    f.Get(1);
    EXPECT_EQ(f.initial(), k <= commit ? 'A' : 'B');
    // The old and the new set use the same three names, so this holds on both sides of the commit
    // and shows that no temporary or ready file outlasts the open.
    EXPECT_EQ(fs.Names(), names);
  }
}

}  // namespace
}  // namespace tq::test
