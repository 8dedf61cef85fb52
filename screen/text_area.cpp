#include "screen/text_area.h"

#include <algorithm>

#include "screen/engine.h"
#include "screen/text_area_ops.h"
#include "screen/text_find.h"
#include "terminal/key_codes.h"

namespace tq {

namespace {

using text_area::Span;
using text_area::Text;

int LineCount(const TextAreaGeometry& area) {
  return area.cols <= 0 ? 0 : static_cast<int>((area.len + area.cols - 1) / area.cols);
}
// R, cut to the number of lines of the text.
int ViewRows(const TextAreaGeometry& area) {
  return std::max(0, std::min(area.rows, LineCount(area)));
}

// The variable padded with blanks to whole lines.
void CopyVariable(const TextAreaGeometry& area, Text& shown) {
  shown.assign(static_cast<size_t>(LineCount(area)) * area.cols, ' ');
  if (area.var) std::copy(area.var, area.var + area.len, shown.begin());
}

// Draws lines first..last of the field's screen rows, showing the text from
// line `view` on. What lies off the screen is not drawn: a screen
// description may place the field partly past an edge.
void PaintRows(FieldHost& host, const TextAreaGeometry& area, const Text& shown, int view,
               uint8_t attr, int first, int last) {
  Console& con = host.FieldConsole();
  const uint8_t painted = host.PaintedAttr(attr);
  first = std::max(first, 1 - area.row);
  last = std::min(last, kScreenRows - area.row);
  const int from = std::max(0, 1 - area.col);
  const int to = std::min(area.cols, kScreenCols - area.col + 1);
  if (from >= to) return;
  // A row at a time through plain pointers: a store to a cell could alias
  // the text's bytes, which keeps a loop through At() from being unrolled.
  const uint8_t* const text = shown.data();
  const long size = static_cast<long>(shown.size());
  for (int r = first; r <= last; ++r) {
    Cell* const cells = &con.At(area.row + r, area.col + from);
    const long begin = static_cast<long>(view + r) * area.cols + from;
    const int n = to - from;
    const int from_text = static_cast<int>(std::clamp(size - begin, 0L, static_cast<long>(n)));
    for (int i = 0; i < from_text; ++i) cells[i] = Cell{text[begin + i], painted};
    for (int i = from_text; i < n; ++i) cells[i] = Cell{' ', painted};
  }
}

constexpr uint8_t ToUpper(uint8_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
constexpr uint8_t ToLower(uint8_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// One run of the field, from entry until it is left.
class TextEditor {
 public:
  TextEditor(FieldHost& host, const TextAreaGeometry& area, Text& shown)
      : host_(host),
        spec_(area),
        text_(shown),
        w_(area.cols),
        lines_(LineCount(area)),
        rows_(ViewRows(area)) {}

  FieldEnd Run();

 private:
  enum class Step { kGoOn, kForwards, kBackwards };

  long size() const { return static_cast<long>(text_.size()); }
  int line() const { return static_cast<int>(pos_ / w_); }
  int column() const { return static_cast<int>(pos_ % w_); }
  long LineStart() const { return static_cast<long>(line()) * w_; }

  Step Handle(int key);
  Step Type(uint8_t ch);
  void InsertBlankHere();
  void Delete();
  void Backspace();
  void Home();
  void End();
  void ClearToEndOfLine();
  Step ToggleCase();
  void MoveTo(long p);  // a cursor move inside the text
  Step Right();
  Step Down();
  Step Enter();
  void Page(int lines);
  void ViewTo(int view);
  Step LeaveForwards();
  void Restart();  // a fresh editing copy of the variable
  void Find(int key);
  // The cursor to the place's first character and the view to the page
  // that holds it (kept when the place is in view); the place is shown
  // highlighted until the next key.
  void ShowPlace(const TextMatch& place);
  void PaintPlace();

  void Wrap();
  // Every change of the editing copy, but the wrap's own, comes here;
  // adds_room: it may have added a pair of blanks (see WrapSince).
  void Changed(const Span& span, bool adds_room);
  void FollowCursor();
  void Paint();
  void ShowCursor();
  // The wheel moves the cursor by lines within the text; a click on a
  // character of the lines shown moves it there.
  std::vector<int> MouseKeysFor(const MouseEvent& e) const;
  // A paste is one action: the keys of it that are refused beep once, at
  // its end (5,000 beeps would hold the keyboard for minutes). A beep due
  // sounds once the key's frame is painted (SoundBeepDue): the beep shows
  // the frame, which is then the last of the key and rendered once.
  void Beep() {
    beep_owed_ = host_.PasteGoesOn();
    if (!beep_owed_) beep_due_ = true;
  }
  void BeepIfPasteEnded() {
    if (beep_owed_ && !host_.PasteGoesOn()) Beep();
  }
  void SoundBeepDue() {
    if (beep_due_) host_.FieldBeep();
    beep_due_ = false;
  }

  FieldHost& host_;
  const TextAreaGeometry& spec_;
  Text& text_;
  const int w_;
  const int lines_;
  const int rows_;
  long pos_ = 0;          // cursor, as a position in the text
  int view_ = 0;          // the text line shown on the field's first row
  bool changed_ = false;  // a key changed the editing copy since entry
  // What the screen shows: the view that was painted, and the positions
  // changed since then.
  int painted_view_ = -1;
  Span dirty_;
  // What is known of the text since the last wrap pass, which keeps the
  // passes to where a word may move; nothing before the first.
  text_area::WrapSince since_;
  bool since_known_ = false;
  text_area::PairHint pairs_;
  bool beep_owed_ = false;          // by a key of the paste being read
  bool beep_due_ = false;           // by the key just handled, or the paste just ended
  std::optional<TextMatch> place_;  // found words, highlighted until the next key
};

FieldEnd TextEditor::Run() {
  bool& insert = host_.InsertMode();
  const bool previous_mode = insert;
  using Start = TextAreaOptions::Start;
  if (spec_.options.start == Start::kOverwrite) insert = false;
  if (spec_.options.start == Start::kInsert) insert = true;
  host_.SetFieldOutput(spec_.row, spec_.col, spec_.cols, rows_);

  Restart();
  if (const auto start = host_.FieldStart(); start && rows_ > 0) {
    const long first = std::clamp(start->first, 0L, size() - 1);
    ShowPlace(TextMatch{first, std::clamp(start->second, first, size() - 1)});
  }
  FieldEnd end = FieldEnd::kForwards;
  bool wrap_next = true;
  for (;;) {
    if (rows_ == 0) break;  // nothing to edit
    if (wrap_next) Wrap();
    Paint();
    if (host_.InCompleteMode()) {
      if (LeaveForwards() == Step::kForwards) break;
    }
    PaintPlace();
    ShowCursor();
    SoundBeepDue();
    const int key =
        host_.ReadFieldKeyOrMouse([this](const MouseEvent& e) { return MouseKeysFor(e); });
    if (place_) {
      dirty_.Add(place_->first, place_->last);  // its own colour back
      place_.reset();
    }
    if (host_.IsAlerted(key)) {
      end = FieldEnd::kAlerted;
      break;
    }
    wrap_next = key != key::kDel;
    const Step step = Handle(key);
    BeepIfPasteEnded();
    if (step == Step::kForwards) break;
    if (step == Step::kBackwards) {
      end = FieldEnd::kBackwards;
      break;
    }
  }
  if (beep_owed_) beep_due_ = true;  // a paste that left the field
  SoundBeepDue();
  if (end == FieldEnd::kBackwards) {
    // Nothing stored: the screen shows the variable's text again.
    CopyVariable(spec_, text_);
    PaintRows(host_, spec_, text_, 0, spec_.attr, 0, rows_ - 1);
  } else if (spec_.attr != spec_.edit_attr) {
    PaintRows(host_, spec_, text_, view_, spec_.attr, 0, rows_ - 1);
  }
  host_.FieldConsole().HideCursor();
  if (spec_.options.start != Start::kKeep) insert = previous_mode;
  return end;
}

void TextEditor::Restart() {
  CopyVariable(spec_, text_);
  changed_ = false;
  painted_view_ = -1;
  dirty_ = Span{};
  since_known_ = false;
  pairs_ = {};
}

TextEditor::Step TextEditor::Handle(int key) {
  bool& insert = host_.InsertMode();
  if (key >= 0x20 && key <= 0xFF) return Type(static_cast<uint8_t>(key));
  switch (key) {
    case key::kPadPlus: return Type('+');
    case key::kPadMinus: return Type('-');
    case key::kShiftSpace: return Type(' ');
    case key::kShiftPadPlus: return Type(line() == 0 ? ' ' : text_[pos_ - w_]);
    case key::kRight: return Right();
    case key::kLeft:
      if (pos_ == 0) Beep();
      else MoveTo(pos_ - 1);
      break;
    case key::kDown: return Down();
    case key::kUp:
      if (line() == 0) Beep();
      else MoveTo(pos_ - w_);
      break;
    case key::kEnter: return Enter();
    case key::kHome: Home(); break;
    case key::kEnd: End(); break;
    case key::kTab: {
      const long target = LineStart() + (column() + 1) / 10 * 10 + 10 - 1;
      if (target >= size()) Beep();
      else MoveTo(target);
      break;
    }
    case key::kShiftTab: {
      const long target = LineStart() + column() / 10 * 10 - 1;
      if (target < 0) Beep();
      else MoveTo(target);
      break;
    }
    case key::kPgUp: Page(-rows_); break;
    case key::kPgDn: Page(rows_); break;
    case key::kCtrlPgUp:
      if (view_ == 0) Beep();
      else ViewTo(0);
      break;
    case key::kCtrlPgDn:
      if (view_ == lines_ - rows_) Beep();
      else ViewTo(lines_ - rows_);
      break;
    case key::kCtrlRight: {
      const long p = text_area::NextWordStart(text_, pos_);
      if (p < 0) Beep();
      else MoveTo(p);
      break;
    }
    case key::kCtrlLeft: {
      const long p = text_area::PreviousWordEnd(text_, pos_);
      if (p < 0) Beep();
      else MoveTo(p);
      break;
    }
    case key::kCtrlHome: MoveTo(LineStart()); break;
    case key::kCtrlEnd: ClearToEndOfLine(); break;
    case key::kBackspace: Backspace(); break;
    case key::kDel: Delete(); break;
    case key::kPadStar: InsertBlankHere(); break;
    case key::kIns: insert = !insert; break;
    case key::Ctrl('F'):
    case key::F(3):
      if (spec_.options.find) Find(key);
      else Beep();
      break;
    case key::Ctrl('\\'): return ToggleCase();
    case key::kEsc:
      if (!changed_) return Step::kBackwards;
      {
        const long keep = pos_;
        Restart();
        pos_ = keep;
      }
      break;
    default: Beep(); break;
  }
  return Step::kGoOn;
}

// Only the view and the cursor move: the editing copy, its changed state
// and the undo of Esc stay as they were.
void TextEditor::Find(int key) {
  const std::optional<std::string> words = host_.FieldFindWords(key);
  if (!words) return;
  const FindWords find(*words);
  const std::optional<TextMatch> place = find.NextAfter(text_.data(), text_.size(), w_, pos_);
  if (!place) {
    host_.FieldNotFound(*words);
    return;
  }
  ShowPlace(*place);
}

void TextEditor::ShowPlace(const TextMatch& place) {
  pos_ = place.first;
  const int l = line();
  if (l < view_ || l >= view_ + rows_) view_ = std::min(l / rows_ * rows_, lines_ - rows_);
  place_ = place;
}

void TextEditor::PaintPlace() {
  if (!place_) return;
  Console& con = host_.FieldConsole();
  const uint8_t attr = HighlightReverse(host_.PaintedAttr(spec_.edit_attr));
  for (long p = place_->first; p <= place_->last; ++p) {
    const int r = static_cast<int>(p / w_) - view_;
    const int row = spec_.row + r, col = spec_.col + static_cast<int>(p % w_);
    if (r < 0 || r >= rows_ || row < 1 || row > kScreenRows || col < 1 || col > kScreenCols)
      continue;
    con.At(row, col).attr = attr;
  }
}

TextEditor::Step TextEditor::Type(uint8_t ch) {
  if (spec_.options.upper_case) ch = ToUpper(ch);
  Span span;
  const bool insert = host_.InsertMode();
  if (insert && !text_area::InsertBlank(text_, pos_, &span, &pairs_)) {
    Beep();  // no pair of blanks left to shift into
    return Step::kGoOn;
  }
  // Inserting adds no room; a blank typed over a character may.
  bool adds_room = false;
  if (text_[pos_] != ch) {  // a character typed over itself changes nothing
    adds_room = !insert && text_area::IsBlank(ch);
    text_[pos_] = ch;
    span.Add(pos_, pos_);
  }
  Changed(span, adds_room);
  return Right();
}

void TextEditor::InsertBlankHere() {
  Span span;
  if (!text_area::InsertBlank(text_, pos_, &span, &pairs_)) {
    Beep();
    return;
  }
  Changed(span, false);
}

void TextEditor::Delete() {
  Span span;
  if (!text_area::DeleteAt(text_, pos_, &span, &pairs_)) {
    Beep();
    return;
  }
  Changed(span, true);
}

void TextEditor::Backspace() {
  if (pos_ == 0) {
    Beep();
    return;
  }
  MoveTo(pos_ - 1);
  Span span;
  if (!text_area::IsBlank(text_[pos_])) {
    text_[pos_] = ' ';
    span.Add(pos_, pos_);
  }
  if (host_.InsertMode()) text_area::DeleteAt(text_, pos_, &span, &pairs_);
  Changed(span, true);
}

void TextEditor::Home() {
  const long begin = LineStart();
  long first = begin;
  while (first < pos_ && text_area::IsBlank(text_[first])) ++first;
  // first < pos_: a non-blank lies to the left of the cursor.
  MoveTo(first < pos_ ? first : begin);
}

void TextEditor::End() {
  const long begin = LineStart();
  const long last_col = begin + w_ - 1;
  long last = last_col;
  while (last >= begin && text_area::IsBlank(text_[last])) --last;
  if (last < pos_) {
    MoveTo(last_col);  // only blanks at and after the cursor
  } else {
    MoveTo(std::min(last + 1, last_col));
  }
}

void TextEditor::ClearToEndOfLine() {
  const long last_col = LineStart() + w_ - 1;
  Span span;
  for (long p = pos_; p <= last_col; ++p) {
    if (!text_area::IsBlank(text_[p])) {
      text_[p] = ' ';
      span.Add(p, p);
    }
  }
  Changed(span, true);
}

TextEditor::Step TextEditor::ToggleCase() {
  const uint8_t c = text_[pos_];
  const uint8_t toggled = c >= 'A' && c <= 'Z' ? ToLower(c) : ToUpper(c);
  if (toggled != c) {
    text_[pos_] = toggled;
    Changed(Span{pos_, pos_}, false);  // a letter stays a letter
  }
  return Right();
}

void TextEditor::MoveTo(long p) {
  pos_ = std::clamp(p, 0L, size() - 1);
  FollowCursor();
}

// At the very end of the text the cursor stays on the last column; a field
// that leaves when full leaves forwards there.
TextEditor::Step TextEditor::Right() {
  if (pos_ + 1 < size()) {
    MoveTo(pos_ + 1);
    return Step::kGoOn;
  }
  if (spec_.options.leave_when_full) return LeaveForwards();
  Beep();
  return Step::kGoOn;
}

TextEditor::Step TextEditor::Down() {
  if (line() + 1 < lines_) {
    MoveTo(pos_ + w_);
    return Step::kGoOn;
  }
  if (column() == 0) return LeaveForwards();
  Beep();
  MoveTo(LineStart());
  return Step::kGoOn;
}

TextEditor::Step TextEditor::Enter() {
  if (line() + 1 < lines_) {
    MoveTo(LineStart() + w_);
    return Step::kGoOn;
  }
  if (column() == 0) return LeaveForwards();
  MoveTo(LineStart());
  return Step::kGoOn;
}

void TextEditor::Page(int lines) {
  const int target = std::clamp(view_ + lines, 0, lines_ - rows_);
  if (target == view_) {
    Beep();
    return;
  }
  ViewTo(target);
}

// Moves the view; the cursor keeps its place in the field.
void TextEditor::ViewTo(int view) {
  pos_ += static_cast<long>(view - view_) * w_;
  view_ = view;
}

TextEditor::Step TextEditor::LeaveForwards() {
  Wrap();
  Paint();
  if (spec_.options.not_blank &&
      std::all_of(text_.begin(), text_.end(), [](uint8_t c) { return text_area::IsBlank(c); })) {
    Beep();
    return Step::kGoOn;
  }
  StoreTextArea(spec_, text_);
  return Step::kForwards;
}

// The word-wrap pass. Its moves are redrawn but do not count as changes
// of the user's: Esc on a text the user did not touch always leaves, even
// when the stored text has a word in a line's last column.
void TextEditor::Wrap() {
  if (!spec_.options.word_wrap) return;
  Span moved;
  text_area::WordWrap(text_, w_, &pos_, &moved, since_known_ ? &since_ : nullptr);
  since_ = {};
  since_known_ = true;
  pairs_.Edited(moved);
  dirty_.Add(moved.first, moved.last);
  FollowCursor();
}

void TextEditor::Changed(const Span& span, bool adds_room) {
  if (span.empty()) return;
  changed_ = true;
  dirty_.Add(span.first, span.last);
  since_.Edit(span, adds_room);
  pairs_.Edited(span);
}

void TextEditor::FollowCursor() {
  const int l = line();
  if (l < view_) view_ = l;
  if (l >= view_ + rows_) view_ = l - rows_ + 1;
}

// Brings the field's rows up to date: all of them after the view moved,
// else only the rows whose text changed.
void TextEditor::Paint() {
  if (painted_view_ != view_) {
    PaintRows(host_, spec_, text_, view_, spec_.edit_attr, 0, rows_ - 1);
  } else if (!dirty_.empty()) {
    const int first = std::max(0, static_cast<int>(dirty_.first / w_) - view_);
    const int last = std::min(rows_ - 1, static_cast<int>(dirty_.last / w_) - view_);
    if (first <= last) PaintRows(host_, spec_, text_, view_, spec_.edit_attr, first, last);
  }
  painted_view_ = view_;
  dirty_ = Span{};
}

std::vector<int> TextEditor::MouseKeysFor(const MouseEvent& e) const {
  if (e.kind != MouseEvent::Kind::kClick) {
    // Only as many lines as there are before the first or after the last
    // line: the wheel stops there, it never stores and leaves the field as
    // Down on the last line does.
    std::vector<int> keys = WheelKeys(e);
    const int room = e.kind == MouseEvent::Kind::kWheelDown ? lines_ - 1 - line() : line();
    keys.resize(std::min(keys.size(), static_cast<size_t>(std::max(0, room))));
    return keys;
  }
  const int row = e.row - spec_.row, col = e.col - spec_.col;
  if (row < 0 || row >= rows_ || view_ + row >= lines_ || col < 0 || col >= w_) return {};
  return CursorKeysTo({.row = line() - view_, .col = column()}, {.row = row, .col = col});
}

void TextEditor::ShowCursor() {
  host_.FieldConsole().SetCursor(
      spec_.row + line() - view_, spec_.col + column(),
      host_.InsertMode() ? CursorShape::kInsert : CursorShape::kOverwrite);
}

}  // namespace

FieldEnd RunTextArea(FieldHost& host, const TextAreaGeometry& area, std::vector<uint8_t>& shown) {
  return TextEditor(host, area, shown).Run();
}

void DisplayTextArea(FieldHost& host, const TextAreaGeometry& area, std::vector<uint8_t>& shown) {
  CopyVariable(area, shown);
  PaintRows(host, area, shown, 0, area.attr, 0, ViewRows(area) - 1);
}

void StoreTextArea(const TextAreaGeometry& area, const std::vector<uint8_t>& shown) {
  if (!area.var || shown.empty()) return;
  std::copy(shown.begin(), shown.begin() + std::min(shown.size(), area.len), area.var);
}

}  // namespace tq
