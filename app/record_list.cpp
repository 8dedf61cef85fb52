// SHO_E: the reading screen. A pop-up list of the myth records in key
// order, one line per record and a page of two lines at a time; the page
// table of record numbers slides over the file as the user moves, so no
// more than one page is ever held. The moves read keys and record numbers
// only: a memo is read when its record is opened. Enter opens the update
// form on the highlighted record, Ins and Del ask the form to add or
// delete, and an empty file goes straight to the form to add the first
// record.
#include "app/record_list.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/list_find.h"
#include "app/program.h"
#include "screen/box_chars.h"
#include "screen/engine.h"
#include "store/myth_file.h"
#include "terminal/key_codes.h"

namespace tq {
namespace {

constexpr int kPageSize = 2;           // PAGE_SIZE: entries per page and lines of the list
constexpr uint8_t kListColour = 0x70;  // black on light grey

// Field numbers.
constexpr int kFirstStop = 1;
constexpr int kSecondStop = 2;
constexpr int kList = 3;
// Display element number of the key slot.
constexpr int kKeySlot = 1;

}  // namespace

// The 5 by 42 window.
// entries: the number of entries on the page; the bar stops on each of
// their lines, whatever the key shown there.
ScreenDesc ShoEScreen(uint8_t* bar_index, const int* entries) {
  ScreenDesc d;
  d.rows = 5;
  d.cols = 42;
  d.colour = Attr(kListColour);
  // The screen as a table, one element a line.
  // clang-format off
  d.elements = {
      Text({.row = 1, .col = 1, .text = kDTopLeft + std::string(40, kDHoriz) + kDTopRight,
            .colour = Attr(kListColour)}),
      Repeat({.name = "sides", .row = 2, .col = 1, .rows_down = 3}),
      Text({.row = 2, .col = 1, .text = kDVert + std::string(40, ' ') + kDVert,
            .colour = Attr(kListColour), .group = "sides"}),
      Text({.row = 5, .col = 1, .text = kDBottomLeft + std::string(40, kDHoriz) + kDBottomRight,
            .colour = Attr(kListColour)}),
      Text({.row = 3, .col = 4, .text = "Press Enter to Read", .colour = Beneath().Reverse()}),
      Text({.row = 3, .col = 25, .text = "i", .colour = Beneath()}),
      Text({.row = 3, .col = 26, .text = "ble TaleQuarry", .colour = Beneath().Reverse()}),
      StopField({.number = kFirstStop, .row = 3, .col = 40}),
      StopField({.number = kSecondStop, .row = 3, .col = 40}),
      Repeat({.name = "page", .row = 3, .col = 40, .rows_down = kPageSize, .index = bar_index}),
      PointField({.number = kList, .row = 3, .col = 23, .group = "page", .bar_height = 1,
                  .bar_width = 3, .colour = Beneath(), .back_relative = -1,
                  .positions_in_use = entries}),
      DisplaySlot({.number = kKeySlot, .row = 3, .col = 24, .width = 1, .colour = Beneath(),
                   .group = "page"}),
  };
  // clang-format on
  return d;
}

namespace {

// PAGE_TABLE: the entries of the page in display order, with the list
// operations the algorithms name (read entry n, delete the entry last read
// or last added).
class PageTable {
 public:
  struct Entry {
    // The record's number in the file, and its key: the key is shown on
    // the entry's line, and the two together place the file on the record.
    int32_t pointer = 0;
    uint8_t key = ' ';
  };

  void Empty() {
    entries_.clear();
    current_ = -1;
    count_ = 0;
  }
  int Records() const { return count_; }
  // The number of entries as a variable the list field reads.
  const int* RecordsVariable() const { return &count_; }
  // Reads entry n (1-based); any other n reads nothing.
  bool Get(int n) {
    current_ = n >= 1 && n <= Records() ? n - 1 : -1;
    if (current_ >= 0) entry = entries_[static_cast<size_t>(current_)];
    return current_ >= 0;
  }
  void Append(const Entry& e) {
    entries_.push_back(e);
    count_ = static_cast<int>(entries_.size());
    current_ = count_ - 1;
  }
  void InsertFront(const Entry& e) {
    entries_.insert(entries_.begin(), e);
    count_ = static_cast<int>(entries_.size());
    current_ = 0;
  }
  void Delete() {
    if (current_ < 0) return;
    entries_.erase(entries_.begin() + current_);
    count_ = static_cast<int>(entries_.size());
    current_ = -1;
  }

  Entry entry;  // the entry last read

 private:
  std::vector<Entry> entries_;
  int count_ = 0;  // entries_.size(), where the list field can read it
  int current_ = -1;
};

class ReadingScreen {
 public:
  explicit ReadingScreen(Program& p) : p_(p), e_(p.engine), bible_(p.bible) {}
  void Run();

 private:
  // List operations.
  void FillNext();
  void FillPrevious();
  void ShowPage();
  void FirstPage();
  void LastPage();
  void NextPage();
  void PreviousPage();
  void AfterLastEntry();
  void BeforeFirstEntry();
  void PositionAtRecord();
  void SamePage();
  bool GetSelectedRecord();
  void PrepareAdd();
  void HandleListKey(int key);
  void FindRecord(int key);

  PageTable::Entry CurrentEntry() {
    return PageTable::Entry{static_cast<int32_t>(bible_.Pointer()), bible_.initial()};
  }
  void ShowKey(uint8_t key) { e_.AssignDisplay(kKeySlot, std::string(1, static_cast<char>(key))); }

  Program& p_;
  Engine& e_;
  MythFile& bible_;
  // The entries on show; no more than a page of the file is ever held.
  PageTable page_;
  // The entry under the bar (1 or 2): the list field moves it, and the
  // page operations walk it over the entries they show.
  uint8_t bar_index_ = 0;
  // The bar's place on the list's first line: the bar's columns on both
  // lines are scrolled when the page moves by one record.
  int list_top_row_ = 0;
  int list_left_col_ = 0;
  // 1 when the last FillNext or FillPrevious found a record to add.
  int found_flag_ = 0;
  // The record the next page is built around and the bar put on (0: the
  // first in key order); a shown page clears it.
  int32_t target_pointer_ = 0;
  // RECORD_ACTION as the list was opened with: every key starts from it
  // again, whatever the form left there.
  int32_t saved_action_ = 0;
  // 0 once the user left the add form of an empty file without adding: the
  // list then closes instead of waiting on an empty page.
  int32_t has_records_ = 0;
};

void ReadingScreen::FillNext() {
  found_flag_ = 0;
  if (bible_.Eof()) return;
  bible_.NextKey();
  found_flag_ = 1;
  page_.Append(CurrentEntry());
  page_.Get(page_.Records() - kPageSize);
  page_.Delete();
}

void ReadingScreen::FillPrevious() {
  found_flag_ = 0;
  if (bible_.Bof()) return;
  bible_.PreviousKey();
  found_flag_ = 1;
  page_.InsertFront(CurrentEntry());
  page_.Get(kPageSize + 1);
  page_.Delete();
}

void ReadingScreen::ShowPage() {
  int remembered = bar_index_;
  for (bar_index_ = 1; bar_index_ <= page_.Records(); ++bar_index_) {
    page_.Get(bar_index_);
    ShowKey(page_.entry.key);
    if (page_.entry.pointer == target_pointer_) remembered = bar_index_;
  }
  while (bar_index_ <= kPageSize) {
    const OutputPos bar = e_.BarPosition();
    e_.ClearRect(bar.row, bar.col, 1, 3);
    ++bar_index_;
  }
  bar_index_ = static_cast<uint8_t>(remembered);
  target_pointer_ = 0;
  bible_.Clear(Fill::kBlank);
}

void ReadingScreen::FirstPage() {
  page_.Empty();
  bible_.SetToStartOfKey();
  for (bar_index_ = 1; bar_index_ <= kPageSize; ++bar_index_) {
    FillNext();
    if (found_flag_ == 0) break;
  }
  bar_index_ = 1;
  ShowPage();
}

void ReadingScreen::LastPage() {
  const uint8_t remembered = bar_index_;
  page_.Empty();
  bible_.SetToStartOfKey();
  for (bar_index_ = kPageSize; bar_index_ >= 1; --bar_index_) {
    FillPrevious();
    if (found_flag_ == 0) break;
  }
  bar_index_ = remembered;
  ShowPage();
}

void ReadingScreen::NextPage() {
  const int remembered = page_.Records();
  for (int i = 0; i < kPageSize; ++i) {
    FillNext();
    if (found_flag_ == 0) {
      if (remembered == 0) {
        LastPage();
        return;
      }
      break;
    }
  }
  ShowPage();
}

void ReadingScreen::PreviousPage() {
  for (int i = 0; i < kPageSize; ++i) {
    FillPrevious();
    if (found_flag_ == 0) break;
  }
  ShowPage();
}

void ReadingScreen::AfterLastEntry() {
  page_.Get(page_.Records());
  bible_.initial() = page_.entry.key;
  bible_.SetToKeyValue(static_cast<uint32_t>(page_.entry.pointer));
  bible_.NextKey();
}

void ReadingScreen::BeforeFirstEntry() {
  page_.Get(1);
  bible_.initial() = page_.entry.key;
  bible_.SetToKeyValue(static_cast<uint32_t>(page_.entry.pointer));
  bible_.PreviousKey();
}

void ReadingScreen::PositionAtRecord() {
  bible_.SetToKeyValue(static_cast<uint32_t>(target_pointer_));
  if (target_pointer_ == 0) {
    bible_.NextKey();
    target_pointer_ = static_cast<int32_t>(bible_.Pointer());
    bible_.Skip(-1);
  }
  page_.Empty();
  NextPage();
}

void ReadingScreen::SamePage() {
  page_.Get(1);
  bible_.initial() = page_.entry.key;
  bible_.SetToKeyValue(static_cast<uint32_t>(page_.entry.pointer));
  page_.Empty();
  NextPage();
}

bool ReadingScreen::GetSelectedRecord() {
  page_.Get(bar_index_);
  bible_.Get(static_cast<uint32_t>(page_.entry.pointer));
  return bible_.ErrorText().empty();
}

void ReadingScreen::PrepareAdd() {
  bible_.Clear(Fill::kBlank);
  p_.record_action = kActionAdd;
  bible_.Get(0);
  UPD_BIBLE(p_);
}

// Ctrl-F or F3 on the list: the bar goes to the next record that holds the
// words and its form opens on the place, as Enter opens it.
void ReadingScreen::FindRecord(int key) {
  const std::optional<std::string> words = e_.FindWordsFor(key);
  if (!words) return;
  page_.Get(bar_index_);
  const std::optional<FoundRecord> found = FindInRecords(
      bible_, FindWords(*words), static_cast<uint32_t>(page_.entry.pointer), page_.entry.key);
  if (!found) {
    e_.ShowNotFound(*words);
    return;
  }
  // The search left the found record's key in the buffer, where the page
  // positioning reads it with the record number.
  target_pointer_ = static_cast<int32_t>(found->record);
  PositionAtRecord();
  e_.StartNextTextAreaAt(found->place.first, found->place.last);
  HandleListKey(key::kEnter);
  e_.TakeTextAreaStart();  // unused when the record could not be read
}

// A key that completed the list with entries on the page.
void ReadingScreen::HandleListKey(int key) {
  if (IsFindKey(key)) {
    FindRecord(key);
    return;
  }
  switch (key) {
    case key::kIns:
      PrepareAdd();
      if (p_.record_action == kActionDone) {
        target_pointer_ = static_cast<int32_t>(bible_.Pointer());
        PositionAtRecord();
      }
      break;
    case key::kEnter:
    case key::kCtrlEnter: {
      const bool read = GetSelectedRecord();
      if (read) {
        p_.record_action = kActionChange;
        UPD_BIBLE(p_);
        if (p_.record_action != kActionDone) break;
      }
      target_pointer_ = static_cast<int32_t>(bible_.Pointer());
      PositionAtRecord();
      break;
    }
    case key::kDel:
      if (GetSelectedRecord()) {
        p_.record_action = kActionDelete;
        UPD_BIBLE(p_);
        if (p_.record_action == kActionDone) {
          const uint8_t remembered = bar_index_;
          SamePage();
          bar_index_ = remembered;
        }
      }
      break;
    case key::kDown:
      AfterLastEntry();
      FillNext();
      if (found_flag_ == 1) {
        e_.ScrollRect(list_top_row_, list_left_col_, kPageSize, 3, 1);
        page_.Get(page_.Records());
        ShowKey(page_.entry.key);
      }
      break;
    case key::kPgDn:
      AfterLastEntry();
      NextPage();
      break;
    case key::kCtrlPgDn:
      LastPage();
      bar_index_ = static_cast<uint8_t>(page_.Records());
      break;
    case key::kUp:
      BeforeFirstEntry();
      FillPrevious();
      if (found_flag_ == 1) {
        e_.ScrollRect(list_top_row_, list_left_col_, kPageSize, 3, -1);
        page_.Get(1);
        ShowKey(page_.entry.key);
      }
      break;
    case key::kPgUp:
      BeforeFirstEntry();
      PreviousPage();
      break;
    case key::kCtrlPgUp:
      FirstPage();
      bar_index_ = 1;
      break;
    default: break;
  }
}

void ReadingScreen::Run() {
  saved_action_ = p_.record_action;
  uint8_t* const index = &bar_index_;
  const ScreenDesc screen = ShoEScreen(index, page_.RecordsVariable());
  const Engine::Window window = e_.Open(screen);
  e_.HideCursor();
  bar_index_ = 1;
  const OutputPos bar = e_.BarPosition();
  list_top_row_ = bar.row;
  list_left_col_ = bar.col;
  has_records_ = 1;
  bible_.ReserveCache(0.25);
  FirstPage();

  for (;;) {
    p_.record_action = static_cast<int16_t>(saved_action_);
    e_.TestBreak();
    AcceptWithAlerts(e_, {key::kCtrlEsc, key::kCtrlEnter, key::Ctrl('F'), key::F(3)});

    const int field = e_.FieldCompleted();
    const int key = e_.LastKey();
    if (key == key::kCtrlEsc) break;
    if (key == key::kCtrlEnter && field != kList) {
      CompleteAllFields(e_);
      continue;
    }
    if (field == kFirstStop) {
      if (key == key::kEsc || has_records_ == 0) break;
    } else if (field == kSecondStop) {
      if (key == key::kEsc) {
        e_.SelectRelative(-1);
      } else {
        e_.Select(kList);
      }
    } else if (field == kList && page_.Records() == 0) {
      PrepareAdd();
      target_pointer_ = static_cast<int32_t>(bible_.Pointer());
      FirstPage();
      if (page_.Records() == 0) {
        has_records_ = 0;
        e_.Select(kFirstStop);
      }
    } else if (field == kList) {
      HandleListKey(key);
    }
  }
  p_.record_action = static_cast<int16_t>(saved_action_);
  page_.Empty();
  bible_.ReleaseCache();
}

}  // namespace

void SHO_E(Program& p) { ReadingScreen(p).Run(); }

}  // namespace tq
