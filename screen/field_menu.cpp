// The menu field: a highlight over the field's items, moved by the cursor
// keys along the neighbour links, by Tab and Shift-Tab in the order of the
// description, by Home and End, and by select letters; a click chooses an
// item.
#include <vector>

#include "platform/key_codes.h"
#include "screen/engine.h"
#include "screen/screen_level.h"

namespace tq {

FieldEnd Engine::RunMenu(ScreenLevel& level, FieldState& f) {
  level.chosen_ = 0;
  std::vector<MenuItemState>& items = f.items;
  const int count = static_cast<int>(items.size());
  std::string* var = f.element->menu_var;
  auto blank = [&](int i) {
    const MenuItemState& it = items[static_cast<size_t>(i)];
    return CellsBlank(it.row, it.col, 1, it.width);
  };
  // Next or previous non-blank item in the description's order, -1 past
  // the end (or the beginning) when not wrapping.
  auto step = [&](int from, int delta, bool wrap) {
    int i = from;
    for (int tries = 0; tries < count; ++tries) {
      i += delta;
      if (i < 0 || i >= count) {
        if (!wrap) return -1;
        i = (i + count) % count;
      }
      if (!blank(i)) return i;
    }
    return from;
  };
  // The neighbour in a direction, passing over blank items; -1 for none.
  auto neighbour = [&](int from, Direction dir) {
    int i = items[static_cast<size_t>(from)].next[dir];
    for (int tries = 0; i >= 0 && i != from && blank(i) && tries < count; ++tries)
      i = items[static_cast<size_t>(i)].next[dir];
    return (i >= 0 && blank(i)) ? from : i;
  };
  // The last item reached by following links in a direction.
  auto farthest = [&](int from, Direction dir) {
    int i = from;
    std::vector<bool> seen(static_cast<size_t>(count), false);
    seen[static_cast<size_t>(i)] = true;
    for (;;) {
      const int j = items[static_cast<size_t>(i)].next[dir];
      if (j < 0 || seen[static_cast<size_t>(j)]) break;
      seen[static_cast<size_t>(j)] = true;
      i = j;
    }
    return blank(i) ? from : i;
  };

  if (count == 0) return FieldEnd::kForwards;
  int h = 0;
  if (var != nullptr) {
    for (int i = 0; i < count; ++i) {
      if (PadText(items[static_cast<size_t>(i)].text, var->size()) == *var) {
        h = i;
        break;
      }
    }
  }
  if (blank(h)) {
    h = step(h, +1, true);
    if (blank(h)) return FieldEnd::kForwards;  // nothing to highlight
  }

  const bool wrap = f.element->wrap;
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
    MenuItemState& it = items[static_cast<size_t>(h)];
    last_output_ = OutputPos{it.row, it.col, it.width, 1};
    if (level.complete_) return choose();

    // The highlight shows only while the key is awaited.
    std::vector<uint8_t> attrs;
    for (int c = 0; c < it.width && it.col + c <= kScreenCols; ++c) {
      Cell& cell = console_.At(it.row, it.col + c);
      attrs.push_back(cell.attr);
      cell.attr = PaintedHighlight(it.highlight);
    }
    // A click on an item highlights it and chooses it, as the keys that
    // move the highlight there and Enter would.
    const int key = ReadKey([&](const MouseEvent& e) -> std::vector<int> {
      if (e.kind != MouseEvent::Kind::kClick) return {};
      for (int i = 0; i < count; ++i) {
        const MenuItemState& target = items[static_cast<size_t>(i)];
        if (e.row == target.row && e.col >= target.col && e.col < target.col + target.width &&
            !blank(i)) {
          h = i;
          last_output_ = OutputPos{target.row, target.col, target.width, 1};
          return {key::kEnter};
        }
      }
      return {};
    });
    for (size_t c = 0; c < attrs.size(); ++c)
      console_.At(it.row, it.col + static_cast<int>(c)).attr = attrs[c];

    if (IsAlerted(key)) return leave(FieldEnd::kAlerted);
    switch (key) {
      case key::kEnter:
        return choose();
      case key::kEsc:
        return leave(FieldEnd::kBackwards);
      case key::kUp: {
        const int t = neighbour(h, kDirUp);
        if (t < 0) return leave(FieldEnd::kBackwards);
        h = t;
        break;
      }
      case key::kDown: {
        const int t = neighbour(h, kDirDown);
        if (t < 0) return wrap ? choose() : leave(FieldEnd::kForwards);
        h = t;
        break;
      }
      case key::kLeft: {
        const int t = neighbour(h, kDirLeft);
        h = t < 0 ? farthest(h, kDirRight) : t;
        break;
      }
      case key::kRight: {
        const int t = neighbour(h, kDirRight);
        h = t < 0 ? farthest(h, kDirLeft) : t;
        break;
      }
      case key::kTab: {
        const int t = step(h, +1, wrap);
        if (t < 0) return leave(FieldEnd::kForwards);
        h = t;
        break;
      }
      case key::kShiftTab: {
        const int t = step(h, -1, wrap);
        if (t < 0) return leave(FieldEnd::kBackwards);
        h = t;
        break;
      }
      case key::kHome:
        h = blank(0) ? step(0, +1, true) : 0;
        break;
      case key::kEnd:
        h = blank(count - 1) ? step(count - 1, -1, true) : count - 1;
        break;
      default: {
        // Select letter: the items after the highlighted one, wrapping
        // around, the highlighted one last.
        int found = -1;
        if (key > 0 && key < 0x100) {
          const uint8_t want = SelectCapital(static_cast<uint8_t>(key));
          for (int k = 1; k <= count && want != ' '; ++k) {
            const int i = (h + k) % count;
            const MenuItemState& cand = items[static_cast<size_t>(i)];
            if (cand.select == want && cand.select != ' ' && !blank(i)) {
              found = i;
              break;
            }
          }
        }
        if (found < 0) {
          Beep();
          break;
        }
        h = found;
        if (f.element->select_chooses) return choose();
        break;
      }
    }
  }
}

}  // namespace tq
