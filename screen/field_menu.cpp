// The menu field: a highlight over the field's items, moved by the cursor
// keys along the neighbour links, by Tab and Shift-Tab in the order of the
// description, by Home and End, and by select letters; a click chooses an
// item.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "screen/engine.h"
#include "screen/position_walker.h"
#include "screen/screen_level.h"
#include "terminal/key_codes.h"

namespace tq {
namespace {

// What a key does to a menu.
struct MenuMove {
  enum Kind { kTo, kChoose, kLeaveForwards, kLeaveBackwards, kBeep } kind = kTo;
  int item = 0;  // the item highlighted afterwards (from 0)
};

// Where the keys take the highlight. Items are numbered from 0 in the
// order of the description; blank items (nothing on the screen there) are
// passed over.
class MenuNavigation {
 public:
  MenuNavigation(const std::vector<MenuItemState>& items, std::function<bool(int)> blank, bool wrap,
                 bool select_chooses)
      : items_(items),
        count_(static_cast<int>(items.size())),
        order_(0, count_ - 1, std::move(blank)),
        wrap_(wrap),
        select_chooses_(select_chooses) {}

  // The item whose text the variable holds (else the first), or the next
  // one that is not blank; nullopt when every item is blank.
  std::optional<int> Start(const std::string* var) const {
    int h = 0;
    if (var != nullptr) {
      for (int i = 0; i < count_; ++i) {
        if (PadText(Item(i).text, var->size()) == *var) {
          h = i;
          break;
        }
      }
    }
    if (order_.Skipped(h)) {
      h = *order_.Step(h, +1, true);
      if (order_.Skipped(h)) return std::nullopt;  // nothing to highlight
    }
    return h;
  }

  // The item under a click, if one is there and not blank.
  std::optional<int> ItemAt(int row, int col) const {
    for (int i = 0; i < count_; ++i) {
      const MenuItemState& it = Item(i);
      if (row == it.row && col >= it.col && col < it.col + it.width && !order_.Skipped(i)) return i;
    }
    return std::nullopt;
  }

  MenuMove OnKey(int h, int key) const {
    switch (key) {
      case key::kEnter: return {MenuMove::kChoose, h};
      case key::kEsc: return {MenuMove::kLeaveBackwards, h};
      case key::kUp:
        if (const auto t = Neighbour(h, kDirUp)) return {MenuMove::kTo, *t};
        return {MenuMove::kLeaveBackwards, h};
      case key::kDown:
        if (const auto t = Neighbour(h, kDirDown)) return {MenuMove::kTo, *t};
        return {wrap_ ? MenuMove::kChoose : MenuMove::kLeaveForwards, h};
      case key::kLeft:
        return {MenuMove::kTo, Neighbour(h, kDirLeft).value_or(Farthest(h, kDirRight))};
      case key::kRight:
        return {MenuMove::kTo, Neighbour(h, kDirRight).value_or(Farthest(h, kDirLeft))};
      case key::kTab:
        if (const auto t = order_.Step(h, +1, wrap_)) return {MenuMove::kTo, *t};
        return {MenuMove::kLeaveForwards, h};
      case key::kShiftTab:
        if (const auto t = order_.Step(h, -1, wrap_)) return {MenuMove::kTo, *t};
        return {MenuMove::kLeaveBackwards, h};
      case key::kHome: return {MenuMove::kTo, order_.First().value_or(0)};
      case key::kEnd: return {MenuMove::kTo, order_.Last().value_or(count_ - 1)};
      default:
        if (const auto found = SelectLetter(h, key))
          return {select_chooses_ ? MenuMove::kChoose : MenuMove::kTo, *found};
        return {MenuMove::kBeep, h};
    }
  }

 private:
  const MenuItemState& Item(int i) const { return items_[static_cast<size_t>(i)]; }

  // The neighbour in a direction, passing over blank items; nullopt for
  // none.
  std::optional<int> Neighbour(int from, Direction dir) const {
    int i = Item(from).next[dir];
    for (int tries = 0; i >= 0 && i != from && order_.Skipped(i) && tries < count_; ++tries)
      i = Item(i).next[dir];
    if (i < 0) return std::nullopt;
    return order_.Skipped(i) ? from : i;
  }

  // The last item reached by following links in a direction.
  int Farthest(int from, Direction dir) const {
    int i = from;
    std::vector<bool> seen(static_cast<size_t>(count_), false);
    seen[static_cast<size_t>(i)] = true;
    for (;;) {
      const int j = Item(i).next[dir];
      if (j < 0 || seen[static_cast<size_t>(j)]) break;
      seen[static_cast<size_t>(j)] = true;
      i = j;
    }
    return order_.Skipped(i) ? from : i;
  }

  // Select letter: the items after the highlighted one, wrapping around,
  // the highlighted one last.
  std::optional<int> SelectLetter(int h, int key) const {
    if (key <= 0 || key >= 0x100) return std::nullopt;
    const uint8_t want = SelectCapital(static_cast<uint8_t>(key));
    for (int k = 1; k <= count_ && want != ' '; ++k) {
      const int i = (h + k) % count_;
      if (Item(i).select == want && !order_.Skipped(i)) return i;
    }
    return std::nullopt;
  }

  const std::vector<MenuItemState>& items_;
  int count_;
  PositionWalker order_;
  bool wrap_;
  bool select_chooses_;
};

// The highlight shows only while the key is awaited: it is painted over
// the item and the attributes it covered are handed back.
std::vector<uint8_t> ShowHighlight(Console& console, const MenuItemState& it, uint8_t attr) {
  std::vector<uint8_t> covered;
  for (int c = 0; c < it.width && OnScreen(it.row, it.col + c); ++c) {
    Cell& cell = console.At(it.row, it.col + c);
    covered.push_back(cell.attr);
    cell.attr = attr;
  }
  return covered;
}

void HideHighlight(Console& console, const MenuItemState& it, const std::vector<uint8_t>& covered) {
  for (size_t c = 0; c < covered.size(); ++c)
    console.At(it.row, it.col + static_cast<int>(c)).attr = covered[c];
}

}  // namespace

FieldEnd Engine::RunMenu(ScreenLevel& level, FieldState& f) {
  level.chosen_ = 0;
  const std::vector<MenuItemState>& items = f.items;
  if (items.empty()) return FieldEnd::kForwards;
  std::string* var = f.element->menu_var;
  const MenuNavigation nav(
      items,
      [&](int i) {
        const MenuItemState& it = items[static_cast<size_t>(i)];
        return CellsBlank(it.row, it.col, 1, it.width);
      },
      f.element->wrap, f.element->select_chooses);
  const std::optional<int> start = nav.Start(var);
  if (!start) return FieldEnd::kForwards;
  int h = *start;

  auto leave = [&](FieldEnd end) {
    f.menu_shown = items[static_cast<size_t>(h)].text;
    // A menu that has been left shows no highlight, even while what comes
    // next (a listing) reads no key and so brings the screen up to date.
    console_.Flush();
    return end;
  };
  auto choose = [&] {
    level.chosen_ = h + 1;
    const std::string& text = items[static_cast<size_t>(h)].text;
    if (var != nullptr) *var = var->empty() ? text : PadText(text, var->size());
    return leave(FieldEnd::kForwards);
  };

  for (;;) {
    const MenuItemState& it = items[static_cast<size_t>(h)];
    last_output_ = OutputPos{it.row, it.col, it.width, 1};
    if (level.complete_) return choose();

    const std::vector<uint8_t> covered =
        ShowHighlight(console_, it, PaintedHighlight(it.highlight));
    // A click on an item highlights it and chooses it, as the keys that
    // move the highlight there and Enter would.
    const int key = ReadKey([&](const MouseEvent& e) -> std::vector<int> {
      if (e.kind != MouseEvent::Kind::kClick) return {};
      const std::optional<int> clicked = nav.ItemAt(e.row, e.col);
      if (!clicked) return {};
      h = *clicked;
      const MenuItemState& target = items[static_cast<size_t>(h)];
      last_output_ = OutputPos{target.row, target.col, target.width, 1};
      return {key::kEnter};
    });
    HideHighlight(console_, it, covered);

    if (IsAlerted(key)) return leave(FieldEnd::kAlerted);
    const MenuMove move = nav.OnKey(h, key);
    h = move.item;
    switch (move.kind) {
      case MenuMove::kTo: break;
      case MenuMove::kChoose: return choose();
      case MenuMove::kLeaveForwards: return leave(FieldEnd::kForwards);
      case MenuMove::kLeaveBackwards: return leave(FieldEnd::kBackwards);
      case MenuMove::kBeep: Beep(); break;
    }
  }
}

}  // namespace tq
