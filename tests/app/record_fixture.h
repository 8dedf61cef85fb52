// The record list and the record form on the in-memory console with a myth
// file in a temporary directory: a console that keeps each screen it waits
// on, records of 200 numbered lines, the list run as the main menu opens it,
// and the records read back from disk through a second opening.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/printer_watch.h"
#include "app/program.h"
#include "files/file_io.h"
#include "printer/printer.h"
#include "screen/engine.h"
#include "store/file_set.h"
#include "store/myth_file.h"
#include "terminal/break_flag.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_console.h"
#include "tests/temp_dir.h"

namespace tq::test {

inline constexpr const char* kOwner = "TEST";

// Remembers the screen each time a key is awaited.
class SeeingConsole : public FakeConsole {
 public:
  int ReadKey() override {
    if (before_key) before_key(seen.size());
    seen.push_back(cells());
    shapes.push_back(cursor_shape());
    return FakeConsole::ReadKey();
  }
  // Runs before key number n (from 0) is read: what another user of the
  // file might do meanwhile.
  std::function<void(size_t n)> before_key;
  std::vector<CellGrid> seen;
  std::vector<CursorShape> shapes;
};

inline std::string Row(const CellGrid& g, int row, int first, int last) {
  std::string s;
  for (int c = first; c <= last; ++c) s += static_cast<char>(g[(row - 1) * kScreenCols + c - 1].ch);
  return s;
}
inline uint8_t AttrOf(const CellGrid& g, int row, int col) {
  return g[(row - 1) * kScreenCols + col - 1].attr;
}

class NoPrinter : public Printer {
 public:
  Outcome Claim() override { return Outcome(); }
  Outcome Write(std::string_view) override { return Outcome(); }
  Outcome Release() override { return Outcome(); }
};

// The text of line n of a record: key, line number, words.
inline std::string LineText(char key, int n) {
  char text[40];
  std::snprintf(text, sizeof text, "%c%03d myth and fact", key, n);
  return text;
}

inline LoadRecord FullRecord(char key) {
  LoadRecord r{static_cast<uint8_t>(key), {}};
  r.memo.fill(' ');
  for (int n = 1; n <= kMemoLines; ++n) {
    const std::string t = LineText(key, n);
    std::copy(t.begin(), t.end(), r.memo.begin() + (n - 1) * kMemoLineWidth);
  }
  return r;
}

inline std::string Memo(MythFile& f) { return std::string(f.memo().begin(), f.memo().end()); }

inline const std::string kListTop = "\xC9" + std::string(40, '\xCD') + "\xBB";
inline std::string ListLine1(char key, bool i_shown = true) {
  return std::string("\xBA  Press Enter to Read ") + key + (i_shown ? "i" : " ") +
         "ble TaleQuarry  \xBA";
}
inline std::string ListLine2(char key) {
  return "\xBA" + std::string(22, ' ') + key + std::string(17, ' ') + "\xBA";
}

// The list opens from the menu item at row 12, column 30, width 22: rows
// 13-17, columns 20-61; the bar lies on rows 15 and 16, columns 42-44.
inline constexpr int kListRow = 15, kBarCol = 42;

class Reading : public ::testing::Test {
 protected:
  void SetUp() override { TakeBreak(); }
  void TearDown() override { TakeBreak(); }

  // As if another program had done it: the first record in key order goes
  // away while the list waits for its first key.
  void DeleteFirstRecordBeforeTheFirstKey() {
    con_.before_key = [this](size_t n) {
      if (n != 0) return;
      bible_.SetToStartOfKey();
      bible_.Next();
      bible_.Delete();
    };
  }

  void Load(const std::vector<LoadRecord>& records) {
    ASSERT_TRUE(WriteNewFileSet(fs_, dir_.path(), kOwner, records, false).ok());
    bible_.Open();
    ASSERT_EQ(bible_.ErrorCode(), 0);
  }
  void Keys(std::initializer_list<int> keys) { con_.Type(keys); }

  void RunList() {
    engine_.SetLastOutput(OutputPos{12, 30, 22, 1});
    SHO_E(p_);
    EXPECT_EQ(con_.keys_left(), 0u) << "every typed key was read";
  }

  // The records on disk, read through a second opening of the files.
  std::vector<std::pair<char, std::string>> OnDisk() {
    bible_.Close();
    MythFile again(fs_, dir_.path(), kOwner);
    again.Open();
    std::vector<std::pair<char, std::string>> out;
    again.SetToStartOfKey();
    while (!again.Eof()) {
      again.Next();
      out.push_back({static_cast<char>(again.initial()), Memo(again)});
    }
    return out;
  }

  // Which list line the bar is painted on in a screen (0 = none).
  static int BarLine(const CellGrid& g) {
    for (int line = 1; line <= 2; ++line)
      if (AttrOf(g, kListRow + line - 1, kBarCol) == 0x07 &&
          AttrOf(g, kListRow + line - 1, kBarCol + 2) == 0x07)
        return line;
    return 0;
  }

  PosixFileSystem fs_;
  testing::TempDir dir_;
  SeeingConsole con_;
  Engine engine_{con_, "test"};
  MythFile bible_{fs_, dir_.path(), kOwner};
  NoPrinter printer_;
  FakeClock clock_;
  PrinterWatch watch_{engine_, con_};
  Program p_{engine_, bible_, printer_, clock_, watch_};
};

}  // namespace tq::test
