// The find box: a one-line "Find:" field in a small box over the screen,
// prefilled with the words last found, and the notice that they were not
// found. Both are drawn straight into the console's cells, as the stop box
// is, and give back what lay beneath and the cursor when they close.
#include <algorithm>
#include <string>
#include <vector>

#include "screen/alert_box.h"
#include "screen/engine.h"
#include "terminal/key_codes.h"

namespace tq {
namespace {

constexpr int kBoxTop = 11, kBoxLeft = 16, kBoxRows = 3, kBoxCols = 50;
constexpr BoxArea kBox{.top = kBoxTop, .left = kBoxLeft, .width = kBoxCols, .height = kBoxRows};
constexpr uint8_t kBoxAttr = 0x70;       // black on light grey, as the record list
constexpr uint8_t kFieldAttr = 0x07;     // light grey on black
constexpr uint8_t kSelectedAttr = 0x70;  // the prefilled words, until a key edits them
constexpr int kFieldCol = kBoxLeft + 8;
constexpr size_t kFieldWidth = 40;

// The cells of the box and the cursor, given back when it closes.
class CellsBeneath {
 public:
  explicit CellsBeneath(Console& c)
      : c_(c), row_(c.cursor_row()), col_(c.cursor_col()), shape_(c.cursor_shape()) {
    for (int r = kBoxTop; r < kBoxTop + kBoxRows; ++r)
      for (int col = kBoxLeft; col < kBoxLeft + kBoxCols; ++col) cells_.push_back(c.At(r, col));
  }
  ~CellsBeneath() {
    size_t i = 0;
    for (int r = kBoxTop; r < kBoxTop + kBoxRows; ++r)
      for (int col = kBoxLeft; col < kBoxLeft + kBoxCols; ++col) c_.At(r, col) = cells_[i++];
    if (shape_ == CursorShape::kHidden) {
      c_.HideCursor();
    } else {
      c_.SetCursor(row_, col_, shape_);
    }
  }
  CellsBeneath(const CellsBeneath&) = delete;
  CellsBeneath& operator=(const CellsBeneath&) = delete;

 private:
  Console& c_;
  int row_, col_;
  CursorShape shape_;
  std::vector<Cell> cells_;
};

bool IsTyped(int key) { return key >= 0x20 && key <= 0xFF; }

}  // namespace

bool IsFindKey(int key) { return key == key::Ctrl('F') || key == key::F(3); }

std::optional<std::string> Engine::FindWordsFor(int key) {
  if (key == key::F(3) && find_words_.find_first_not_of(' ') != std::string::npos)
    return find_words_;
  return AskFindWords();
}

std::optional<std::string> Engine::AskFindWords() {
  const CellsBeneath beneath(console_);
  DrawAlertBox(console_, kBox, kBoxAttr);
  PutText(console_, kBoxTop + 1, kBoxLeft + 2, "Find:", kBoxAttr);

  std::string words = find_words_.substr(0, std::min(find_words_.size(), kFieldWidth));
  size_t cursor = words.size();
  bool selected = !words.empty();  // the first key typed replaces the words
  for (;;) {
    PutText(console_, kBoxTop + 1, kFieldCol, std::string(kFieldWidth, ' '), kFieldAttr);
    PutText(console_, kBoxTop + 1, kFieldCol, words, selected ? kSelectedAttr : kFieldAttr);
    console_.SetCursor(kBoxTop + 1, kFieldCol + static_cast<int>(std::min(cursor, kFieldWidth - 1)),
                       CursorShape::kInsert);
    const int key = ReadKey();
    if (key == key::kEnter) break;
    if (key == key::kEsc || key == key::kCtrlEsc) return std::nullopt;
    const bool was_selected = selected;
    selected = false;
    if (IsTyped(key)) {
      if (was_selected) {
        words.clear();
        cursor = 0;
      }
      if (words.size() >= kFieldWidth) {
        Beep();
        continue;
      }
      words.insert(cursor++, 1, static_cast<char>(key));
      continue;
    }
    switch (key) {
      case key::kBackspace:
        if (cursor == 0) Beep();
        else words.erase(--cursor, 1);
        break;
      case key::kDel:
        if (cursor == words.size()) Beep();
        else words.erase(cursor, 1);
        break;
      case key::kLeft:
        if (cursor == 0) Beep();
        else --cursor;
        break;
      case key::kRight:
        if (cursor == words.size()) Beep();
        else ++cursor;
        break;
      case key::kHome: cursor = 0; break;
      case key::kEnd: cursor = words.size(); break;
      default:
        selected = was_selected;
        Beep();
        break;
    }
  }
  if (words.find_first_not_of(' ') == std::string::npos) return std::nullopt;
  find_words_ = words;
  return words;
}

void Engine::ShowNotFound(std::string_view words) {
  Beep();
  const CellsBeneath beneath(console_);
  console_.HideCursor();
  DrawAlertBox(console_, kBox, kBoxAttr);
  constexpr size_t kRoom = kBoxCols - 4;
  constexpr std::string_view kNotFound = "\" not found";
  std::string notice(1, '"');
  if (words.size() + 2 + kNotFound.size() > kRoom) {
    notice.append(words.substr(0, kRoom - 4 - kNotFound.size()));
    notice.append("...");
  } else {
    notice.append(words);
  }
  notice.append(kNotFound);
  PutText(console_, kBoxTop + 1, kBoxLeft + (kBoxCols - static_cast<int>(notice.size())) / 2,
          notice, kBoxAttr);
  ReadKey();  // the next key only closes the notice
}

void Engine::StartNextTextAreaAt(long first, long last) {
  text_area_start_ = std::pair<long, long>{first, last};
}

std::optional<std::pair<long, long>> Engine::TakeTextAreaStart() {
  auto start = text_area_start_;
  text_area_start_.reset();
  return start;
}

}  // namespace tq
