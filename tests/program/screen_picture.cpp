/*
 * Turns a text picture into a grid of expected cells, each a character and an attribute key, and
 * compares that grid with the terminal. Expected parses its picture once, on construction, and
 * keeps any parse failure as text. Difference reports that text before it looks at a cell. Report
 * sets the picture as written beside one DrawPicture makes from the terminal in the same notation,
 * so the two can be read side by side.
 */
#include "tests/program/screen_picture.h"

#include <cstdlib>

#include "tests/program/cell_attributes.h"
#include "tests/program/cp437_text.h"

namespace tq::e2e::harness {

// Rows are appended as they are parsed, so after an error *rows may still hold the lines before
// it; check the returned text first.
std::string ParsePicture(std::string_view picture, int width, int base_attr, ExpectedRows* rows) {
  const std::string base = HexKey(base_attr);
  int line_no = 0;
  size_t start = 0;
  while (start <= picture.size()) {
    size_t end = picture.find('\n', start);
    if (end == std::string_view::npos) end = picture.size();
    std::string_view line = picture.substr(start, end - start);
    start = end + 1;
    ++line_no;
    // Trailing blanks go first, which is why a row needs its closing '|': blanks before it are
    // cells, blanks after it are not.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
      line.remove_suffix(1);
    // Blank lines give no row but still count in line_no, so error messages match the picture's
    // own lines.
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    int repeat = 1;
    // A row ending in "|*25" stands for 25 equal rows. Without a digit after the star it falls
    // through and is rejected for not ending in '|'.
    const size_t star = line.rfind("|*");
    if (star != std::string_view::npos &&
        line.find_first_not_of("0123456789", star + 2) == std::string_view::npos &&
        star + 2 < line.size()) {
      repeat = std::atoi(std::string(line.substr(star + 2)).c_str());
      line = line.substr(0, star);
    } else if (line.back() == '|') {
      line.remove_suffix(1);
    } else {
      return "line " + std::to_string(line_no) + " does not end with '|'";
    }
    std::vector<ExpectedCell> cells;
    std::vector<bool> in_run;
    size_t pos = 0;
    while (pos < line.size()) {
      if (line[pos] == '{') {
        const size_t colon = line.find(':', pos);
        if (colon == std::string_view::npos)
          return "line " + std::to_string(line_no) + ": '{' without ':'";
        // The key runs to the first ':', so later colons are ordinary text of the run.
        const std::string key = NormaliseKey(std::string(line.substr(pos + 1, colon - pos - 1)));
        pos = colon + 1;
        bool closed = false;
        while (pos < line.size()) {
          if (line[pos] == '}') {
            ++pos;
            closed = true;
            break;
          }
          // One code point makes one cell, so a box-drawing character of several bytes still
          // counts as one column.
          cells.push_back({NextCodePoint(line, &pos), key});
          in_run.push_back(true);
        }
        if (!closed) return "line " + std::to_string(line_no) + ": run without '}'";
      } else {
        cells.push_back({NextCodePoint(line, &pos), base});
        in_run.push_back(false);
      }
    }
    // Surplus cells are accepted only at the left and only as blanks outside a run. With a width
    // of 42, a line of 44 cells loses its first two, so pictures may be indented.
    const int indent = static_cast<int>(cells.size()) - width;
    if (indent < 0) {
      return "line " + std::to_string(line_no) + " has " + std::to_string(cells.size()) +
             " cells, the rectangle is " + std::to_string(width) + " wide";
    }
    for (int i = 0; i < indent; ++i) {
      if (cells[static_cast<size_t>(i)].ch != ' ' || in_run[static_cast<size_t>(i)]) {
        return "line " + std::to_string(line_no) + " has " + std::to_string(cells.size()) +
               " cells, the rectangle is " + std::to_string(width) + " wide";
      }
    }
    cells.erase(cells.begin(), cells.begin() + indent);
    for (int i = 0; i < repeat; ++i) rows->push_back(cells);
  }
  return "";
}

std::string DrawPicture(const Terminal& term, Rect rect, int base_attr) {
  const std::string base = HexKey(base_attr);
  std::vector<std::string> lines;
  for (int row = rect.top; row <= rect.bottom; ++row) {
    std::string line;
    std::string open;
    for (int col = rect.left; col <= rect.right; ++col) {
      const VTermScreenCell cell = term.Cell(row, col);
      const std::string key = CellKey(cell);
      // An empty key stands for the base attribute, whose cells are written without braces.
      const std::string want = key == base ? "" : key;
      if (want != open) {
        if (!open.empty()) line += "}";
        if (!want.empty()) line += "{" + want + ":";
        open = want;
      }
      AppendUtf8(cell.chars[0] == 0 ? U' ' : cell.chars[0], line);
    }
    if (!open.empty()) line += "}";
    lines.push_back(line);
  }
  std::string out;
  for (size_t i = 0; i < lines.size();) {
    // Equal neighbouring rows fold into one: three alike end in "|*3", a single one in "|".
    size_t j = i + 1;
    while (j < lines.size() && lines[j] == lines[i]) ++j;
    out += "  " + lines[i] + (j - i > 1 ? "|*" + std::to_string(j - i) : "|") + "\n";
    i = j;
  }
  return out;
}

Expected::Expected(Rect r, int base, std::string_view pic)
    : rect(r), base_attr(base), picture(pic) {
  error = ParsePicture(pic, r.right - r.left + 1, base, &rows);
  // Both edges belong to the rectangle: rows 13 to 17 make a height of 5, and repeated rows count
  // in full.
  const int height = r.bottom - r.top + 1;
  if (error.empty() && static_cast<int>(rows.size()) != height) {
    error = std::to_string(rows.size()) + " rows for a rectangle of " + std::to_string(height);
  }
  if (!error.empty()) error = "bad picture: " + error;
}

std::string Expected::Difference(const Terminal& term) const {
  if (!error.empty()) return error;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const int row = rect.top + static_cast<int>(r), col = rect.left + static_cast<int>(c);
      const VTermScreenCell cell = term.Cell(row, col);
      // A cell the terminal holds as 0 compares equal to a blank in the picture.
      const char32_t ch = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      const std::string key = CellKey(cell);
      if (ch != rows[r][c].ch || key != rows[r][c].key) {
        return "first difference at row " + std::to_string(row) + ", column " +
               std::to_string(col) + ": expected " + CodePointName(rows[r][c].ch) + " in " +
               rows[r][c].key + ", found " + CodePointName(ch) + " in " + key;
      }
    }
  }
  return "";
}

std::string Expected::Report(const Terminal& term) const {
  return Difference(term) + "\nexpected (rows " + std::to_string(rect.top) + "-" +
         std::to_string(rect.bottom) + ", columns " + std::to_string(rect.left) + "-" +
         std::to_string(rect.right) + ", base " + HexKey(base_attr) + "):\n" + picture +
         "\nactual:\n" + DrawPicture(term, rect, base_attr);
}

}  // namespace tq::e2e::harness
