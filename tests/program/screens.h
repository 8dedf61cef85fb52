// The program's fixed screens as the tests expect them, and the steps most
// screen tests begin with: a small myth file, the start up to the main
// menu, the highlighted menu item, the program-stop box.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "tests/program/harness.h"

namespace tq::e2e {

// Two records; BIBLE.DAT, BIBLE.MEM and BIBLE.K01 are made from it.
inline constexpr std::string_view kTwoRecords =
    "@KEY B\n"
    "Eve ate an apple.                      No fruit is named (Genesis 3:6).\n"
    "@KEY G\n"
    "Jonah was swallowed by a whale.        A great fish (Jonah 1:17).\n";

inline constexpr Rect kMenuRect{2, 21, 20, 60};
// The about screen opened from the menu: 11 rows from `top`, columns 13-67.
inline constexpr Rect AboutRect(int top) { return Rect{top, 13, top + 10, 67}; }
inline constexpr Rect kStopBoxRect{10, 16, 16, 65};

inline std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A rectangle of blanks in the picture's base attribute.
inline std::string BlankPicture(Rect r) {
  return Repeat(" ", r.right - r.left + 1) + "|*" + std::to_string(r.bottom - r.top + 1) + "\n";
}

// The main menu window (base 0x3F) with item 1-3 highlighted (0: none)
// and the date display showing `date`.
inline std::string MenuPicture(int highlighted, std::string_view date) {
  const auto item = [&](int n, std::string_view text) {
    return n == highlighted ? "{70:" + std::string(text) + "}" : std::string(text);
  };
  const std::string top = "║   ┌" + Repeat("─", 30) + "┐   ║|\n";
  const std::string bottom = "║   └" + Repeat("─", 30) + "┘   ║|\n";
  const std::string empty = "║   │" + Repeat(" ", 30) + "│   ║|\n";
  std::string p;
  p += "╔" + Repeat("═", 38) + "╗|\n";
  p += "║" + Repeat(" ", 38) + "║|\n";
  p += top + "║   │     Myths about the Bible    │   ║|\n" + bottom;
  p += top + "║   │           " + std::string(date) + "           │   ║|\n" + bottom;
  p += top + empty;
  p += "║   │    " + item(1, "Enter Bible TaleQuarry") + "    │   ║|\n" + empty;
  p += "║   │    " + item(2, "Print Bible TaleQuarry") + "    │   ║|\n" + empty;
  p += "║   │            " + item(3, "Quit") + "              │   ║|\n";
  p += empty + bottom;
  p += "║" + Repeat(" ", 38) + "║|\n";
  p += "╚═ F1 - Help " + Repeat("═", 26) + "╝|\n";
  return p;
}

// The about screen (base 0x1F); "v1m3" stands in its bottom line only
// while its pause waits for a key.
inline std::string AboutPicture(bool waiting) {
  const std::string side = "║" + Repeat(" ", 53) + "║|\n";
  std::string p;
  p += "╔" + Repeat("═", 53) + "╗|\n";
  p += side;
  p += "║  I made this program to help answer those common    ║|\n";
  p += "║  questions that people have about the Bible.  This  ║|\n";
  p += "║  helps eliminate many myths that have been around   ║|\n";
  p += side + side + side + side + side;
  p += "╚═ Press Enter to Return " + Repeat("═", 22) + (waiting ? " v1m3 " : "      ") + "═╝|\n";
  return p;
}

// The whole screen while the main menu waits: the window at rows 2-20,
// columns 21-60 on a blank light grey on black screen.
inline ::testing::AssertionResult ExpectMenu(Session& s, int highlighted, std::string_view date) {
  auto menu = s.ExpectScreen(kMenuRect, 0x3F, MenuPicture(highlighted, date));
  if (!menu) return menu;
  for (Rect r : {Rect{1, 1, 1, 80}, Rect{21, 1, 25, 80}, Rect{2, 1, 20, 20}, Rect{2, 61, 20, 80}}) {
    auto blank = s.CheckScreen(r, 0x07, BlankPicture(r));
    if (!blank) return blank;
  }
  return ::testing::AssertionSuccess();
}

inline constexpr const char* kMenuDate = " 3/05/94";
inline StartOptions AtMenuDate(StartOptions o = {}) {
  o.faketime = "1994-03-05 12:00:00";
  return o;
}

// Loads kTwoRecords, starts the program on the 5th of March 1994 and waits
// until the main menu waits with its first item highlighted.
inline ::testing::AssertionResult StartAtMenu(Session& s, StartOptions o = {}) {
  auto loaded = s.LoadData(kTwoRecords);
  if (!loaded) return loaded;
  auto started = s.Start(AtMenuDate(std::move(o)));
  if (!started) return started;
  auto menu = ExpectMenu(s, 1, kMenuDate);
  if (!menu) return menu;
  return s.Settle();
}

// From the main menu with the first item highlighted: Down to Print, and
// Enter once the program waits.
inline void ChoosePrint(Session& s) {
  ASSERT_TRUE(ExpectMenu(s, 1, kMenuDate));
  s.Press(Key::kDown);
  ASSERT_TRUE(ExpectMenu(s, 2, kMenuDate));
  ASSERT_TRUE(s.Settle());
  s.Press(Key::kEnter);
}

// The menu item shown highlighted (0x70 over its whole text): 1-3; 0 when
// none is; -1 when more than one is or an item is in neither colour.
inline int HighlightedItem(const Session& s) {
  struct Item {
    int row, col, len;
  };
  constexpr Item items[] = {{12, 30, 22}, {14, 30, 22}, {16, 38, 4}};
  int found = 0;
  for (int i = 0; i < 3; ++i) {
    int lit = 0, plain = 0;
    for (int c = items[i].col; c < items[i].col + items[i].len; ++c) {
      if (s.Attr(items[i].row, c) == 0x70) ++lit;
      if (s.Attr(items[i].row, c) == 0x3F) ++plain;
    }
    if (lit == items[i].len) {
      if (found != 0) return -1;
      found = i + 1;
    } else if (plain != items[i].len) {
      return -1;
    }
  }
  return found;
}

// The program-stop box at rows 10-16, columns 16-65, all of it white on
// red, with its heading on row 11, the message centred on row 13 in the 46
// columns from column 18, and the way out on row 15.
inline ::testing::AssertionResult ExpectStopBox(Session& s, std::string_view message) {
  const int col = 18 + (47 - static_cast<int>(message.size())) / 2;
  auto shown = s.ExpectText(13, col, message);
  if (!shown) return shown;
  for (int row = kStopBoxRect.top; row <= kStopBoxRect.bottom; ++row) {
    for (int c = kStopBoxRect.left; c <= kStopBoxRect.right; ++c) {
      if (s.Attr(row, c) != 0x4F) {
        return ::testing::AssertionFailure() << "stop box cell at row " << row << ", column " << c
                                             << " is " << s.AttrKey(row, c) << ", not 4F\n"
                                             << s.Picture(kStopBoxRect, 0x4F);
      }
    }
  }
  if (s.Text(11, 17, 48).find("Program Stop  ") == std::string::npos)
    return ::testing::AssertionFailure() << "no heading\n" << s.Picture(kStopBoxRect, 0x4F);
  const std::string msg_row = Repeat(" ", col - 17) + std::string(message) +
                              Repeat(" ", 65 - col - static_cast<int>(message.size())) + "|\n";
  return s.CheckScreen({12, 17, 15, 64}, 0x4F,
                       Repeat(" ", 48) + "|\n" + msg_row + Repeat(" ", 48) + "|\n" +
                           "  Press Esc to quit program, Enter to continue  |\n");
}

// After the program has ended: the terminal is as it was before the start.
// The normal screen is back as the harness's fresh terminal had it (blank,
// cursor shown at row 1, column 1), and every mode the program switched on
// was switched off again after it.
inline ::testing::AssertionResult ExpectTerminalRestored(const Session& s) {
  if (s.alt_screen()) return ::testing::AssertionFailure() << "still on the alternate screen";
  if (!s.cursor_visible()) return ::testing::AssertionFailure() << "the cursor is hidden";
  if (s.cursor_row() != 1 || s.cursor_col() != 1) {
    return ::testing::AssertionFailure() << "cursor at row " << s.cursor_row() << ", column "
                                         << s.cursor_col() << ", not where it was (1, 1)";
  }
  auto normal = s.CheckScreen(kFullScreen, -1, "{d/d:" + Repeat(" ", 80) + "}|*25");
  if (!normal) return normal << "\n(the normal screen)";
  // A control sequence: prefix, parameters (digits and ';') from a list
  // (an empty list allows any), final character.
  struct Seq {
    std::string_view prefix;
    std::vector<std::string_view> params;
    char final;
  };
  struct Mode {
    const char* name;
    std::vector<Seq> on, off;
  };
  static const Mode modes[] = {
      {"alternate screen", {{"\x1b[?1049", {""}, 'h'}}, {{"\x1b[?1049", {""}, 'l'}}},
      {"hidden cursor", {{"\x1b[?25", {""}, 'l'}}, {{"\x1b[?25", {""}, 'h'}}},
      {"kitty keyboard", {{"\x1b[>", {}, 'u'}, {"\x1b[=", {}, 'u'}}, {{"\x1b[<", {}, 'u'}}},
      {"modifyOtherKeys", {{"\x1b[>4;", {"1", "2"}, 'm'}}, {{"\x1b[>4", {"", ";0"}, 'm'}}},
      {"application cursor keys", {{"\x1b[?1", {""}, 'h'}}, {{"\x1b[?1", {""}, 'l'}}},
      {"autowrap off", {{"\x1b[?7", {""}, 'l'}}, {{"\x1b[?7", {""}, 'h'}}},
      {"metaSendsEscape",
       {{"\x1b[?1036", {""}, 'h'}},
       {{"\x1b[?1036", {""}, 'r'}, {"\x1b[?1036", {""}, 'l'}}},
      {"application keypad", {{"\x1b", {""}, '='}}, {{"\x1b", {""}, '>'}}},
      {"bracketed paste", {{"\x1b[?2004", {""}, 'h'}}, {{"\x1b[?2004", {""}, 'l'}}},
  };
  const std::string& out = s.output();
  // Where the last of these sequences starts in the output, or -1.
  const auto last = [&](const std::vector<Seq>& seqs) {
    long found = -1;
    for (const Seq& seq : seqs) {
      for (size_t at = out.find(seq.prefix); at != std::string::npos;
           at = out.find(seq.prefix, at + 1)) {
        size_t end = at + seq.prefix.size();
        while (end < out.size() &&
               (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == ';'))
          ++end;
        if (end >= out.size() || out[end] != seq.final) continue;
        const std::string_view params(out.data() + at + seq.prefix.size(),
                                      end - at - seq.prefix.size());
        bool allowed = seq.params.empty();
        for (std::string_view p : seq.params) allowed = allowed || p == params;
        if (allowed) found = std::max(found, static_cast<long>(at));
      }
    }
    return found;
  };
  for (const Mode& m : modes) {
    const long on = last(m.on);
    if (on >= 0 && last(m.off) < on)
      return ::testing::AssertionFailure() << m.name << " switched on and never off";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tq::e2e
