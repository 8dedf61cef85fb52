// The screen-test harness: a child on a pseudo-terminal, its output fed
// into libvterm, cells read back as code page 437 and PC attributes.
#include "tests/program/harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "tests/inherited_signals.h"
#include "tests/pty_kit/faketime.h"
#include "tests/pty_kit/pty_process.h"
#include "tests/pty_kit/vterm_model.h"

namespace tq::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Longer than the program's 50 ms lone-Esc timeout, so that Settle never
// returns while an Esc is still waiting to be told from a sequence.
constexpr milliseconds kCalmWindow{80};
constexpr int kPumpSliceMs = 20;
constexpr uid_t kOtherUid = 65534;  // "nobody"

milliseconds Deadline() {
  if (const char* env = std::getenv("TQ_E2E_TIMEOUT_MS")) {
    const long ms = std::strtol(env, nullptr, 10);
    if (ms > 0) return milliseconds(ms);
  }
  return milliseconds(5000);
}

// ---------------------------------------------------------------------------
// Code page 437 and UTF-8

// Unicode form of every code page 437 code as the program draws it: 0x00 a
// blank, 0x01-0x1F and 0x7F their glyphs, 0x80-0xFF the usual mapping. The
// harness keeps its own copy on purpose: a screen read back through the
// program's table would hide a wrong entry in that table.
constexpr std::array<char16_t, 256> kCp437 = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

int Cp437FromCodePoint(char32_t cp) {
  if (cp == 0 || cp == 0x20) return 0x20;  // never written, or a blank
  static const std::map<char32_t, int> reverse = [] {
    std::map<char32_t, int> m;
    for (int code = 255; code >= 1; --code) m[kCp437[static_cast<size_t>(code)]] = code;
    return m;
  }();
  const auto it = reverse.find(cp);
  return it == reverse.end() ? -1 : it->second;
}

void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one code point at text[*pos] and advances; a broken sequence
// gives U+FFFD for its first byte.
char32_t NextCodePoint(std::string_view text, size_t* pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(*pos);
  int extra = 0;
  char32_t cp = b0;
  if (b0 >= 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else if (b0 >= 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0x80) {
    ++*pos;
    return 0xFFFD;
  }
  if (*pos + static_cast<size_t>(extra) >= text.size() && extra > 0) {
    ++*pos;
    return 0xFFFD;
  }
  for (int i = 1; i <= extra; ++i) {
    const unsigned char b = byte(*pos + static_cast<size_t>(i));
    if ((b & 0xC0) != 0x80) {
      ++*pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  *pos += static_cast<size_t>(extra) + 1;
  return cp;
}

// ---------------------------------------------------------------------------
// Colours

// ANSI colour order to PC order: blue/red and cyan/brown trade places,
// that is bits 0 and 2 swap; bit 3 (bright) stays.
int AnsiToPc(int ansi) {
  const int low = ansi & 7;
  return (ansi & 8) | ((low & 1) << 2) | (low & 2) | ((low & 4) >> 2);
}

// The VGA palette in PC order, as the program sends it to a terminal that
// has direct colour.
constexpr std::array<std::array<uint8_t, 3>, 16> kVga = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The PC colour number of a terminal colour, if it is one of the first
// `limit` PC colours given as a palette index or as its exact VGA value.
std::optional<int> PcColour(const VTermColor& c, bool is_fg, int limit) {
  if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return std::nullopt;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    if (c.indexed.idx < limit) return AnsiToPc(c.indexed.idx);
    return std::nullopt;
  }
  for (int i = 0; i < limit; ++i) {
    const auto& v = kVga[static_cast<size_t>(i)];
    if (c.rgb.red == v[0] && c.rgb.green == v[1] && c.rgb.blue == v[2]) return i;
  }
  return std::nullopt;
}

std::string ColourName(const VTermColor& c, bool is_fg) {
  if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return "d";
  char buf[16];
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    std::snprintf(buf, sizeof buf, "i%d", c.indexed.idx);
  } else {
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.rgb.red, c.rgb.green, c.rgb.blue);
  }
  return buf;
}

std::string HexKey(int attr) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", attr & 0xFF);
  return buf;
}

int CellAttr(const VTermScreenCell& cell) {
  const bool plain = !cell.attrs.bold && !cell.attrs.reverse && !cell.attrs.underline &&
                     !cell.attrs.italic && !cell.attrs.strike;
  const auto fg = PcColour(cell.fg, true, 16);
  const auto bg = PcColour(cell.bg, false, 8);
  if (!plain || !fg || !bg) return -1;
  return (cell.attrs.blink ? 0x80 : 0) | (*bg << 4) | *fg;
}

std::string CellKey(const VTermScreenCell& cell) {
  const int attr = CellAttr(cell);
  if (attr >= 0) return HexKey(attr);
  std::string key = ColourName(cell.fg, true) + "/" + ColourName(cell.bg, false);
  if (cell.attrs.bold) key += "+bold";
  if (cell.attrs.blink) key += "+blink";
  if (cell.attrs.reverse) key += "+rev";
  if (cell.attrs.underline) key += "+ul";
  if (cell.attrs.italic) key += "+it";
  if (cell.attrs.strike) key += "+strike";
  return key;
}

// "3f" and "3F" are the same key; spelled-out keys stay as written.
std::string NormaliseKey(std::string key) {
  if (!key.empty() && key.size() <= 2 &&
      key.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
    return HexKey(static_cast<int>(std::strtol(key.c_str(), nullptr, 16)));
  }
  return key;
}

// ---------------------------------------------------------------------------
// Expected screens

struct ExpectedCell {
  char32_t ch;
  std::string key;
};
using ExpectedRows = std::vector<std::vector<ExpectedCell>>;

// Parses the picture format described in harness.h; returns an error text,
// or the empty string and *rows filled.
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
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
      line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    int repeat = 1;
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
        const std::string key = NormaliseKey(std::string(line.substr(pos + 1, colon - pos - 1)));
        pos = colon + 1;
        bool closed = false;
        while (pos < line.size()) {
          if (line[pos] == '}') {
            ++pos;
            closed = true;
            break;
          }
          cells.push_back({NextCodePoint(line, &pos), key});
          in_run.push_back(true);
        }
        if (!closed) return "line " + std::to_string(line_no) + ": run without '}'";
      } else {
        cells.push_back({NextCodePoint(line, &pos), base});
        in_run.push_back(false);
      }
    }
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

std::string CodePointName(char32_t cp) {
  std::string out = "'";
  AppendUtf8(cp == 0 ? U' ' : cp, out);
  char buf[16];
  std::snprintf(buf, sizeof buf, "' (U+%04X)", static_cast<unsigned>(cp));
  return out + buf;
}

// ---------------------------------------------------------------------------
// Processes

struct ChildResult {
  int status = -1;
  std::string output;
};

// Runs a helper program to its end, standard output and error captured.
ChildResult RunTool(const std::vector<std::string>& argv) {
  ChildResult result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int st = 0;
  if (pid > 0 && waitpid(pid, &st, 0) == pid) result.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
  return result;
}

fs::path MakeTempDir(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  return templ;
}

// Data sets built by the data tool, one per source text, for the process's
// lifetime.
class DataCache {
 public:
  ~DataCache() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  // Returns the directory holding the files for this source, or an error.
  std::string Get(std::string_view source, fs::path* dir) {
    const std::string key(source);
    if (auto it = dirs_.find(key); it != dirs_.end()) {
      *dir = it->second;
      return "";
    }
    const std::string tool = Session::DataToolPath();
    if (tool.empty() || !fs::exists(tool)) return "the data tool is not built (" + tool + ")";
    if (root_.empty()) root_ = MakeTempDir("tq-e2e-data");
    const fs::path set = root_ / std::to_string(dirs_.size());
    fs::create_directories(set / "files");
    const fs::path src = set / "source.txt";
    std::ofstream(src, std::ios::binary) << source;
    const ChildResult r = RunTool({tool, "load", src.string(), (set / "files").string()});
    if (r.status != 0) {
      return "talequarry-data load failed (status " + std::to_string(r.status) + "): " + r.output;
    }
    dirs_[key] = set / "files";
    *dir = set / "files";
    return "";
  }

 private:
  fs::path root_;
  std::map<std::string, fs::path> dirs_;
};

DataCache& Cache() {
  static DataCache cache;
  return cache;
}

VTermKey ToVTermKey(Key key) {
  switch (key) {
    case Key::kEnter: return VTERM_KEY_ENTER;
    case Key::kTab: return VTERM_KEY_TAB;
    case Key::kBackspace: return VTERM_KEY_BACKSPACE;
    case Key::kEsc: return VTERM_KEY_ESCAPE;
    case Key::kUp: return VTERM_KEY_UP;
    case Key::kDown: return VTERM_KEY_DOWN;
    case Key::kLeft: return VTERM_KEY_LEFT;
    case Key::kRight: return VTERM_KEY_RIGHT;
    case Key::kInsert: return VTERM_KEY_INS;
    case Key::kDelete: return VTERM_KEY_DEL;
    case Key::kHome: return VTERM_KEY_HOME;
    case Key::kEnd: return VTERM_KEY_END;
    case Key::kPageUp: return VTERM_KEY_PAGEUP;
    case Key::kPageDown: return VTERM_KEY_PAGEDOWN;
    case Key::kKpMultiply: return VTERM_KEY_KP_MULT;
    case Key::kKpPlus: return VTERM_KEY_KP_PLUS;
    case Key::kKpComma: return VTERM_KEY_KP_COMMA;
    case Key::kKpMinus: return VTERM_KEY_KP_MINUS;
    case Key::kKpPeriod: return VTERM_KEY_KP_PERIOD;
    case Key::kKpDivide: return VTERM_KEY_KP_DIVIDE;
    case Key::kKpEnter: return VTERM_KEY_KP_ENTER;
    default: break;
  }
  const int k = static_cast<int>(key);
  if (key >= Key::kF1 && key <= Key::kF12)
    return static_cast<VTermKey>(VTERM_KEY_FUNCTION(1 + k - static_cast<int>(Key::kF1)));
  return static_cast<VTermKey>(VTERM_KEY_KP_0 + (k - static_cast<int>(Key::kKp0)));
}

// The emulated terminal; what it answers the program goes to `reply`.
using Terminal = tq::pty::VtermModel;

std::unique_ptr<Terminal> MakeTerminal(int rows, int cols, std::string* reply) {
  return std::make_unique<Terminal>(rows, cols,
                                    [reply](const char* s, size_t len) { reply->append(s, len); });
}

// Stands between the program and the emulator for the questions of
// Answers: drops them, or answers them as kitty does; every other byte
// goes on to the emulator unchanged, in order.
class QuestionFilter {
 public:
  void set_answers(Answers answers) {
    answers_ = answers;
    held_.clear();
  }
  bool active() const { return answers_ != Answers::kEmulator; }

  void Feed(std::string_view bytes, std::string& pass, std::string& reply) {
    for (const char c : bytes) {
      if (held_.empty()) {
        if (c == '\x1b') held_ = c;
        else pass += c;
        continue;
      }
      held_ += c;
      if (held_.size() == 2 && c != '[') {
        pass += held_;
        held_.clear();
      } else if (held_.size() > 2 && c >= 0x40 && c <= 0x7E) {
        if (!Answer(held_.substr(2, held_.size() - 3), c, reply)) pass += held_;
        held_.clear();
      } else if (held_.size() > 64) {
        pass += held_;
        held_.clear();
      }
    }
  }

 private:
  // True when CSI body final is one of the questions (answered in reply).
  bool Answer(const std::string& body, char final, std::string& reply) const {
    const bool kitty = answers_ == Answers::kKitty || answers_ == Answers::kKittyLate;
    if (final == 'u' && body == "?") {
      if (kitty) reply += "\x1b[?0u";
      return true;
    }
    if (final == 'c' && (body.empty() || body == "0")) {
      if (kitty) reply += "\x1b[?62;c";
      return true;
    }
    if (final == 'p' && body.size() > 2 && body.front() == '?' && body.back() == '$') {
      const std::string mode = body.substr(1, body.size() - 2);
      const bool has = mode == "2026" || mode == "2004" || mode == "1006" || mode == "1000";
      if (kitty) reply += "\x1b[?" + mode + (has ? ";2$y" : ";0$y");
      return true;
    }
    return false;
  }

  Answers answers_ = Answers::kEmulator;
  std::string held_;  // a sequence begun and not ended yet
};

std::string DrawPicture(const Terminal& term, Rect rect, int base_attr) {
  const std::string base = HexKey(base_attr);
  std::vector<std::string> lines;
  for (int row = rect.top; row <= rect.bottom; ++row) {
    std::string line;
    std::string open;
    for (int col = rect.left; col <= rect.right; ++col) {
      const VTermScreenCell cell = term.Cell(row, col);
      const std::string key = CellKey(cell);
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
    size_t j = i + 1;
    while (j < lines.size() && lines[j] == lines[i]) ++j;
    out += "  " + lines[i] + (j - i > 1 ? "|*" + std::to_string(j - i) : "|") + "\n";
    i = j;
  }
  return out;
}

// A parsed expected screen, checked against a terminal.
struct Expected {
  Rect rect;
  int base_attr = 0;
  std::string picture;
  ExpectedRows rows;
  std::string error;  // why the picture could not be read

  Expected(Rect r, int base, std::string_view pic) : rect(r), base_attr(base), picture(pic) {
    error = ParsePicture(pic, r.right - r.left + 1, base, &rows);
    const int height = r.bottom - r.top + 1;
    if (error.empty() && static_cast<int>(rows.size()) != height) {
      error = std::to_string(rows.size()) + " rows for a rectangle of " + std::to_string(height);
    }
    if (!error.empty()) error = "bad picture: " + error;
  }

  // Empty when the terminal shows the picture; else the first difference.
  std::string Difference(const Terminal& term) const {
    if (!error.empty()) return error;
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < rows[r].size(); ++c) {
        const int row = rect.top + static_cast<int>(r), col = rect.left + static_cast<int>(c);
        const VTermScreenCell cell = term.Cell(row, col);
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

  std::string Report(const Terminal& term) const {
    return Difference(term) + "\nexpected (rows " + std::to_string(rect.top) + "-" +
           std::to_string(rect.bottom) + ", columns " + std::to_string(rect.left) + "-" +
           std::to_string(rect.right) + ", base " + HexKey(base_attr) + "):\n" + picture +
           "\nactual:\n" + DrawPicture(term, rect, base_attr);
  }
};

}  // namespace

// ---------------------------------------------------------------------------

// The variables a child starts with, in the order first set; setting a
// name again replaces its value (getenv returns the first of two entries of
// one name, so a second entry would be ignored).
class ChildEnvironment {
 public:
  void Set(const std::string& name, const std::string& value) {
    for (auto& [k, v] : vars_) {
      if (k == name) {
        v = value;
        return;
      }
    }
    vars_.emplace_back(name, value);
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    out.reserve(vars_.size());
    for (const auto& [k, v] : vars_) out.push_back(k + "=" + v);
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::string>> vars_;
};

struct Session::Impl {
  fs::path dir;
  // The child's HOME and XDG folders, apart from dir(): made at the first
  // start, removed with the session.
  fs::path home;
  std::string to_child;  // bytes for the child not yet written
  std::unique_ptr<Terminal> term = MakeTerminal(25, 80, &to_child);
  // The parent keeps the terminal's side open so that FIONREAD can tell
  // how much typed input the child has not read; the master then never
  // reports the child's end, which waitpid tells instead.
  tq::pty::PtyProcess pty;
  int out_pipe = -1;
  int err_pipe = -1;
  pid_t pid = -1;
  bool exited = false;
  int exit_status = -1;
  bool signalled = false;
  std::string output;
  std::string captured_out;
  std::string captured_err;
  uid_t run_uid = 0;
  bool run_as_other = false;
  fs::path other_bin_dir;     // a folder every user can read, holding
  std::string other_program;  // the copy of the program the other user runs
  int start_rows = 25;
  int start_cols = 80;
  bool bold_is_bright = false;
  QuestionFilter questions;
  std::string held_answers;  // Answers::kKittyLate
  Answers answers = Answers::kEmulator;

  // The working directory and what is in it belong to the other user, and
  // so does the scratch home.
  void HandDirToOther() const {
    chown(dir.c_str(), run_uid, run_uid);
    for (const auto& entry : fs::directory_iterator(dir))
      lchown(entry.path().c_str(), run_uid, run_uid);
    if (home.empty()) return;
    chown(home.c_str(), run_uid, run_uid);
    for (const auto& entry : fs::recursive_directory_iterator(home))
      lchown(entry.path().c_str(), run_uid, run_uid);
  }

  // The scratch home: the XDG folders (the runtime folder private, as the
  // XDG base directory rules ask) and bin/lp, a spooler that takes no job.
  void MakeHome() {
    home = MakeTempDir("tq-e2e-home");
    chmod(home.c_str(), 0700);
    std::error_code ec;
    for (const char* sub : {".cache", ".config", ".local/share", ".local/state", "run", "bin"})
      fs::create_directories(home / sub, ec);
    chmod((home / "run").c_str(), 0700);
    const fs::path lp = home / "bin" / "lp";
    std::ofstream(lp)
        << "#!/bin/sh\n"
           "echo \"lp: the test named no printer and put no lp of its own on PATH\" >&2\n"
           "exit 1\n";
    chmod(lp.c_str(), 0755);
  }

  // The other user may be unable to reach the build folder (a checkout in
  // root's home, mode 0700), so it runs a copy of the program kept in a
  // temporary folder that every user can read.
  void CopyProgramForOther() {
    const std::string program = Session::ProgramPath();
    if (!other_program.empty() || program.empty() || !fs::exists(program)) return;
    other_bin_dir = MakeTempDir("tq-e2e-bin");
    chmod(other_bin_dir.c_str(), 0755);
    const fs::path copy = other_bin_dir / fs::path(program).filename();
    std::error_code ec;
    fs::copy_file(program, copy, ec);
    if (ec || chmod(copy.c_str(), 0755) != 0) return;
    // With the PDF drawing module it loads from beside itself.
    const fs::path module = fs::path(program).parent_path() / "talequarry-pdf.so";
    if (fs::exists(module)) {
      fs::copy_file(module, other_bin_dir / module.filename(), ec);
      if (ec || chmod((other_bin_dir / module.filename()).c_str(), 0755) != 0) return;
    }
    other_program = copy.string();
  }

  ~Impl() {
    pty.Kill();
    for (int fd : {out_pipe, err_pipe})
      if (fd >= 0) close(fd);
  }

  // What the terminal does not take now goes after the next read.
  void FlushToChild() { to_child.erase(0, pty.Write(to_child)); }

  static void DrainInto(int& fd, std::string& into, size_t* got) {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) {
        into.append(buf, static_cast<size_t>(n));
        *got += static_cast<size_t>(n);
        continue;
      }
      if (n == 0) {  // the child closed its end
        close(fd);
        fd = -1;
      }
      return;
    }
  }

  // Reads what the child wrote within timeout_ms; returns the bytes read.
  size_t Pump(int timeout_ms) {
    size_t got = 0;
    FlushToChild();
    const int master = pty.master();
    pollfd p[3];
    int n = 0;
    p[n++] = {master, static_cast<short>(POLLIN | (to_child.empty() ? 0 : POLLOUT)), 0};
    if (out_pipe >= 0) p[n++] = {out_pipe, POLLIN, 0};
    if (err_pipe >= 0) p[n++] = {err_pipe, POLLIN, 0};
    if (master >= 0 && poll(p, static_cast<nfds_t>(n), timeout_ms) > 0) {
      got += pty.ReadAvailable([&](const char* buf, size_t r) {
        output.append(buf, r);
        if (questions.active()) {
          std::string pass;
          questions.Feed(std::string_view(buf, r), pass,
                         answers == Answers::kKittyLate ? held_answers : to_child);
          term->Write(pass.data(), pass.size());
        } else {
          term->Write(buf, r);
        }
      });
      if (out_pipe >= 0) DrainInto(out_pipe, captured_out, &got);
      if (err_pipe >= 0) DrainInto(err_pipe, captured_err, &got);
      FlushToChild();
    }
    Reap();
    return got;
  }

  void Reap() {
    if (exited || pid <= 0 || !pty.Reap()) return;
    exited = true;
    signalled = WIFSIGNALED(pty.wait_status());
    exit_status = pty.exit_code();
  }

  // True when the child has read every typed byte and sits in a call that
  // waits for input (x86-64: read 0, poll 7, select 23, epoll_wait 232,
  // pselect6 270, ppoll 271, epoll_pwait 281).
  bool ChildWaiting() {
    if (exited) return true;
    if (!to_child.empty()) return false;
    int pending = 0;
    if (ioctl(pty.slave(), FIONREAD, &pending) == 0 && pending > 0) return false;
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    std::string first;
    if (!(f >> first)) return SleepingByStat();
    if (first == "running") return false;
    const long nr = std::strtol(first.c_str(), nullptr, 10);
    const bool waiting =
        nr == 0 || nr == 7 || nr == 23 || nr == 232 || nr == 270 || nr == 271 || nr == 281;
    return waiting && !HasChildren();
  }

  // A program that waits on a command of its own (a printer command) is
  // still at work, even while it also watches the terminal.
  bool HasChildren() const {
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::string child;
    return static_cast<bool>(f >> child);
  }

  // Where the system call cannot be read (no right to trace the child):
  // the child sleeps interruptibly, which a short sleep would pass as well.
  bool SleepingByStat() const {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(f, line);
    const size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'S';
  }
};

Session::Session() : impl_(std::make_unique<Impl>()) { impl_->dir = MakeTempDir("tq-e2e"); }

Session::~Session() {
  const fs::path dir = impl_->dir;
  const fs::path home = impl_->home;
  const fs::path other_bin_dir = impl_->other_bin_dir;
  impl_.reset();
  std::error_code ec;
  if (!other_bin_dir.empty()) fs::remove_all(other_bin_dir, ec);
  if (!home.empty()) fs::remove_all(home, ec);
  if (std::getenv("TQ_E2E_KEEP")) {
    std::fprintf(stderr, "e2e: kept %s\n", dir.c_str());
    return;
  }
  fs::remove_all(dir, ec);
}

std::string Session::ProgramPath() { return TQ_E2E_PROGRAM; }
std::string Session::DataToolPath() { return TQ_E2E_DATA_TOOL; }

const fs::path& Session::dir() const { return impl_->dir; }

::testing::AssertionResult Session::LoadData(std::string_view source) {
  fs::path from;
  const std::string error = Cache().Get(source, &from);
  if (!error.empty()) return ::testing::AssertionFailure() << error;
  for (const auto& entry : fs::directory_iterator(from)) {
    if (!entry.is_regular_file()) continue;
    std::error_code ec;
    fs::copy_file(entry.path(), dir() / entry.path().filename(),
                  fs::copy_options::overwrite_existing, ec);
    if (ec)
      return ::testing::AssertionFailure() << "copying " << entry.path() << ": " << ec.message();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Session::CheckData() const {
  const std::string tool = DataToolPath();
  if (tool.empty() || !fs::exists(tool))
    return ::testing::AssertionFailure() << "the data tool is not built";
  const ChildResult r = RunTool({tool, "check", dir().string()});
  if (r.status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "talequarry-data check: status " << r.status << "\n"
                                       << r.output;
}

std::string Session::DumpData() const {
  const std::string tool = DataToolPath();
  if (tool.empty() || !fs::exists(tool)) return "(the data tool is not built)";
  return RunTool({tool, "dump", dir().string()}).output;
}

bool Session::Exists(std::string_view name) const { return fs::exists(Path(name)); }

std::vector<std::string> Session::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Session::ReadFile(std::string_view name) const {
  std::ifstream f(Path(name), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void Session::WriteFile(std::string_view name, std::string_view bytes) const {
  std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
}

void Session::Remove(std::string_view name) const {
  std::error_code ec;
  fs::remove(Path(name), ec);
}

void Session::MakeReadOnly(std::string_view name) {
  chmod(Path(name).c_str(), 0444);
  // Root may write to any file whatever its mode: hand the directory to
  // another user and run the program as that user.
  if (geteuid() == 0) {
    impl_->run_as_other = true;
    impl_->run_uid = kOtherUid;
    impl_->CopyProgramForOther();
  }
}

std::string Session::CannotRunAsOther() {
  Impl& m = *impl_;
  if (!m.run_as_other) return "";
  m.HandDirToOther();
  // A child with the other user's ids tries what the program will need.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const auto fail = [&](const char* what, const char* path) {
      dprintf(fds[1], "user %u cannot %s %s: %s", static_cast<unsigned>(m.run_uid), what, path,
              std::strerror(errno));
      _exit(1);
    };
    if (setgroups(0, nullptr) != 0 || setgid(m.run_uid) != 0 || setuid(m.run_uid) != 0)
      fail("be taken on by", "this process");
    if (access(m.dir.c_str(), R_OK | W_OK | X_OK) != 0) fail("write in", m.dir.c_str());
    if (!m.other_program.empty() && access(m.other_program.c_str(), X_OK) != 0)
      fail("run", m.other_program.c_str());
    _exit(0);
  }
  close(fds[1]);
  std::string why;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) why.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int st = 0;
  if (pid < 0) return std::string("fork: ") + std::strerror(errno);
  if (waitpid(pid, &st, 0) != pid || !WIFEXITED(st) || (WEXITSTATUS(st) != 0 && why.empty()))
    why = "the check as user " + std::to_string(m.run_uid) + " did not finish";
  return why;
}

::testing::AssertionResult Session::Start(const StartOptions& options) {
  Impl& m = *impl_;
  if (m.pid > 0) return ::testing::AssertionFailure() << "already started";
  const std::string built = m.other_program.empty() ? ProgramPath() : m.other_program;
  const std::string program = options.command.empty() ? built : options.command[0];
  if (options.command.empty() && (program.empty() || !fs::exists(program)))
    return ::testing::AssertionFailure() << "the program is not built (" << program << ")";
  if (options.rows != m.term->rows() || options.cols != m.term->cols())
    m.term = MakeTerminal(options.rows, options.cols, &m.to_child);
  m.start_rows = options.rows;
  m.start_cols = options.cols;
  m.bold_is_bright = options.term.starts_with("linux");
  m.questions.set_answers(options.answers);
  m.answers = options.answers;
  m.held_answers.clear();
  m.term->set_bold_is_bright(m.bold_is_bright);

  // Everything the child needs is built before the fork.
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  if (!options.command.empty()) argv.assign(options.command.begin(), options.command.end());
  if (m.home.empty()) m.MakeHome();
  const std::string home = m.home.string();
  // The child's environment, built here only: the harness's defaults, then
  // the test's own variables, each replacing a default of the same name.
  // HOME and the XDG folders lead to the scratch folder, never into dir(),
  // so that what a library keeps there (fontconfig's cache, through cairo)
  // is not counted among the test's files. PATH starts with the scratch
  // folder's bin, whose lp refuses every job: a test that prints names its
  // destination or puts its own lp first on PATH, and no result depends on
  // the machine's spooler.
  ChildEnvironment env;
  env.Set("PATH", home + "/bin:/usr/local/bin:/usr/bin:/bin");
  env.Set("HOME", home);
  env.Set("XDG_CACHE_HOME", home + "/.cache");
  env.Set("XDG_CONFIG_HOME", home + "/.config");
  env.Set("XDG_DATA_HOME", home + "/.local/share");
  env.Set("XDG_STATE_HOME", home + "/.local/state");
  env.Set("XDG_RUNTIME_DIR", home + "/run");
  env.Set("TERM", options.term);
  env.Set("LANG", "C.UTF-8");
  env.Set("TZ", "UTC");
  if (!options.colorterm.empty()) env.Set("COLORTERM", options.colorterm);
  // The sanitizers' settings of the test run reach the program too.
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  for (const char* pass : {"UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (const char* v = std::getenv(pass)) env.Set(pass, v);
  }
  if (!options.faketime.empty()) {
    const std::string lib = tq::pty::FaketimeLibrary();
    if (lib.empty() || !fs::exists(lib))
      return ::testing::AssertionFailure() << "libfaketime not found (package faketime)";
    env.Set("LD_PRELOAD", lib);
    env.Set("FAKETIME", "@" + options.faketime);
    env.Set("DONT_FAKE_MONOTONIC", "1");  // timer ticks and key timeouts run on real time
    env.Set(tq::pty::kRealFileTimes, "1");
    asan += std::string(asan.empty() ? "" : ":") + tq::pty::kAsanAfterPreload;
  }
  if (!asan.empty()) env.Set("ASAN_OPTIONS", asan);
  for (const auto& [k, v] : options.env) env.Set(k, v);

  if (m.run_as_other) m.HandDirToOther();

  if (const std::string error = m.pty.Open(m.term->rows(), m.term->cols()); !error.empty())
    return ::testing::AssertionFailure() << error;
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  if (options.stdout_pipe && pipe2(out, O_CLOEXEC) != 0)
    return ::testing::AssertionFailure() << "pipe";
  if (options.stderr_pipe && pipe2(err, O_CLOEXEC) != 0)
    return ::testing::AssertionFailure() << "pipe";
  const int null_fd = options.stdin_null ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;

  const bool as_other = m.run_as_other;
  const uid_t uid = m.run_uid;
  const std::string error = m.pty.Spawn({
      .argv = std::move(argv),
      .env = env.Entries(),
      .cwd = m.dir.string(),
      .stdin_fd = null_fd,
      .stdout_fd = out[1],
      .stderr_fd = err[1],
      .search_path = !options.command.empty(),
      .keep_slave = true,
      .in_child =
          [as_other, uid] {
            if (as_other && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0))
              _exit(126);
            // The program starts with no signal blocked or ignored, whatever
            // the test runner left to this process.
            for (int signo : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU,
                              SIGWINCH, SIGCHLD, SIGCONT})
              signal(signo, SIG_DFL);
            tq::testing::ResetIgnoredAtStart();
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
          },
  });
  if (null_fd >= 0) close(null_fd);
  if (!error.empty()) return ::testing::AssertionFailure() << error;
  m.pid = m.pty.pid();
  if (options.stdout_pipe) {
    close(out[1]);
    m.out_pipe = out[0];
    fcntl(m.out_pipe, F_SETFL, fcntl(m.out_pipe, F_GETFL) | O_NONBLOCK);
  }
  if (options.stderr_pipe) {
    close(err[1]);
    m.err_pipe = err[0];
    fcntl(m.err_pipe, F_SETFL, fcntl(m.err_pipe, F_GETFL) | O_NONBLOCK);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Session::StartAndSettle(const StartOptions& options) {
  auto started = Start(options);
  if (!started) return started;
  return Settle();
}

pid_t Session::pid() const { return impl_->pid; }

void Session::Signal(int signo) const {
  if (impl_->pid > 0 && !impl_->exited) kill(impl_->pid, signo);
}

void Session::Resize(int rows, int cols) {
  impl_->term->Resize(rows, cols);
  impl_->pty.Resize(rows, cols);  // the kernel sends SIGWINCH
}

void Session::Press(Key key, int mods) {
  impl_->term->Key(ToVTermKey(key), mods);
  impl_->FlushToChild();
}

void Session::PressChar(char32_t ch, int mods) {
  impl_->term->Char(ch, mods);
  impl_->FlushToChild();
}

void Session::Type(std::string_view text) { SendBytes(text); }

void Session::SendHeldAnswers() {
  impl_->to_child += impl_->held_answers;
  impl_->held_answers.clear();
  impl_->FlushToChild();
}

void Session::SendBytes(std::string_view bytes) {
  impl_->to_child.append(bytes);
  impl_->FlushToChild();
}

::testing::AssertionResult Session::ExpectThat(const std::function<bool()>& pred,
                                               std::string_view what) {
  const auto deadline = Clock::now() + Deadline();
  for (;;) {
    if (pred()) return ::testing::AssertionSuccess();
    if (Clock::now() >= deadline) break;
    const bool was_gone = impl_->exited;
    const size_t got = impl_->Pump(kPumpSliceMs);
    if (was_gone && got == 0) {  // nothing can change any more
      if (pred()) return ::testing::AssertionSuccess();
      break;
    }
  }
  auto failure = ::testing::AssertionFailure();
  failure << "timed out waiting for: " << what;
  if (impl_->exited) failure << "\n(the program has ended, status " << impl_->exit_status << ")";
  failure << "\nscreen now:\n" << Picture(Rect{1, 1, rows(), cols()}, 0x07);
  return failure;
}

::testing::AssertionResult Session::CheckScreen(Rect rect, int base_attr,
                                                std::string_view picture) const {
  const Expected expected(rect, base_attr, picture);
  if (expected.Difference(*impl_->term).empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << expected.Report(*impl_->term);
}

::testing::AssertionResult Session::ExpectScreen(Rect rect, int base_attr,
                                                 std::string_view picture) {
  const Expected expected(rect, base_attr, picture);
  if (!expected.error.empty()) return ::testing::AssertionFailure() << expected.error;
  const auto deadline = Clock::now() + Deadline();
  for (;;) {
    if (expected.Difference(*impl_->term).empty()) return ::testing::AssertionSuccess();
    const bool was_gone = impl_->exited;
    if (Clock::now() >= deadline || (impl_->Pump(kPumpSliceMs) == 0 && was_gone)) {
      if (expected.Difference(*impl_->term).empty()) return ::testing::AssertionSuccess();
      auto failure = ::testing::AssertionFailure() << expected.Report(*impl_->term);
      if (impl_->exited)
        failure << "\n(the program has ended, status " << impl_->exit_status << ")";
      return failure;
    }
  }
}

::testing::AssertionResult Session::ExpectShownInOrder(const std::vector<Shot>& shots,
                                                       size_t from) {
  std::vector<Expected> expected;
  for (const Shot& shot : shots) {
    expected.emplace_back(shot.rect, shot.base_attr, shot.picture);
    if (!expected.back().error.empty())
      return ::testing::AssertionFailure() << expected.back().error;
  }
  // Replays everything the program wrote into a terminal of the size it had
  // at the start, looking at the screen before every escape sequence, so
  // that states the program left within one write are seen too.
  const std::string& out = impl_->output;
  Terminal replay(impl_->start_rows, impl_->start_cols);
  replay.set_bold_is_bright(impl_->bold_is_bright);
  size_t next = 0;
  size_t fed = 0;
  const auto look = [&] {
    while (next < expected.size() && expected[next].Difference(replay).empty()) ++next;
  };
  while (fed < out.size() && next < expected.size()) {
    size_t esc = out.find('\x1b', fed + 1);
    if (esc == std::string::npos) esc = out.size();
    replay.Write(out.data() + fed, esc - fed);
    fed = esc;
    if (fed >= from) look();
  }
  if (next == expected.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the program never showed state " << next + 1 << " of " << expected.size()
         << (next > 0 ? " after the ones before it" : "") << "; "
         << expected[next].Report(*impl_->term) << "\n(actual = the screen now)";
}

::testing::AssertionResult Session::ExpectText(int row, int col, std::string_view text) {
  size_t pos = 0;
  int len = 0;
  while (pos < text.size()) {
    NextCodePoint(text, &pos);
    ++len;
  }
  std::string what(1, '"');
  what.append(text).append("\" at row ").append(std::to_string(row));
  what.append(", column ").append(std::to_string(col));
  return ExpectThat([&] { return Text(row, col, len) == text; }, what);
}

::testing::AssertionResult Session::Settle() {
  Impl& m = *impl_;
  const auto deadline = Clock::now() + Deadline();
  // A plain flag beside the time point: GCC 12 at -Os takes an optional
  // time point here for one that may be read uninitialised.
  bool calm = false;
  Clock::time_point calm_since{};
  while (Clock::now() < deadline) {
    const size_t got = m.Pump(kPumpSliceMs);
    if (m.exited && got == 0) return ::testing::AssertionSuccess();
    if (got == 0 && m.ChildWaiting()) {
      if (!calm) calm_since = Clock::now();
      calm = true;
      if (Clock::now() - calm_since >= kCalmWindow) return ::testing::AssertionSuccess();
    } else {
      calm = false;
    }
  }
  return ::testing::AssertionFailure() << "the program did not come to rest\nscreen now:\n"
                                       << Picture(Rect{1, 1, rows(), cols()}, 0x07);
}

::testing::AssertionResult Session::WaitExit() {
  Impl& m = *impl_;
  if (m.pid <= 0) return ::testing::AssertionFailure() << "not started";
  const auto deadline = Clock::now() + Deadline();
  while (!m.exited && Clock::now() < deadline) m.Pump(kPumpSliceMs);
  if (!m.exited) {
    return ::testing::AssertionFailure() << "the program did not end\nscreen now:\n"
                                         << Picture(Rect{1, 1, rows(), cols()}, 0x07);
  }
  while (m.Pump(0) > 0) {
  }
  return ::testing::AssertionSuccess();
}

int Session::Char(int row, int col) const {
  return Cp437FromCodePoint(impl_->term->Cell(row, col).chars[0]);
}

int Session::Attr(int row, int col) const { return CellAttr(impl_->term->Cell(row, col)); }

std::string Session::AttrKey(int row, int col) const {
  return CellKey(impl_->term->Cell(row, col));
}

std::string Session::Text(int row, int col, int len) const {
  std::string out;
  for (int c = col; c < col + len; ++c) {
    const char32_t ch = impl_->term->Cell(row, c).chars[0];
    AppendUtf8(ch == 0 ? U' ' : ch, out);
  }
  return out;
}

std::string Session::Picture(Rect rect, int base_attr) const {
  return DrawPicture(*impl_->term, rect, base_attr);
}

int Session::rows() const { return impl_->term->rows(); }
int Session::cols() const { return impl_->term->cols(); }
int Session::cursor_row() const { return impl_->term->cursor_row(); }
int Session::cursor_col() const { return impl_->term->cursor_col(); }
bool Session::cursor_visible() const { return impl_->term->cursor_visible(); }
CursorShape Session::cursor_shape() const {
  switch (impl_->term->cursor_shape()) {
    case VTERM_PROP_CURSORSHAPE_UNDERLINE: return CursorShape::kUnderline;
    case VTERM_PROP_CURSORSHAPE_BAR_LEFT: return CursorShape::kBar;
    default: return CursorShape::kBlock;
  }
}
bool Session::alt_screen() const { return impl_->term->alt_screen(); }
int Session::bells() const { return impl_->term->bells(); }
const std::string& Session::output() const { return impl_->output; }
void Session::ClearOutput() { impl_->output.clear(); }
const std::string& Session::captured_stdout() const { return impl_->captured_out; }
const std::string& Session::captured_stderr() const { return impl_->captured_err; }
bool Session::exited() const { return impl_->exited; }
int Session::exit_status() const { return impl_->exit_status; }
bool Session::killed_by_signal() const { return impl_->signalled; }

}  // namespace tq::e2e
