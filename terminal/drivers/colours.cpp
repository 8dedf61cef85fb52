/*
 * Turns a change of PC attribute byte into the shortest escape sequence the terminal's colour mode
 * allows. The mode is picked once from two environment strings, then passed to AppendSgr, which
 * splits the old and new bytes into foreground, background and blink and gathers the parameters
 * through Params. No state is kept between calls, so the caller must pass the attribute the
 * terminal really has, or nothing when it is unknown.
 */
#include "terminal/drivers/colours.h"

#include <array>
#include <string_view>

namespace tq {
namespace {

constexpr std::array<Rgb, 16> kVga = {{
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

int Fg(uint8_t a) { return a & 0x0F; }
int Bg(uint8_t a) { return (a >> 4) & 0x07; }
bool Blink(uint8_t a) { return (a & 0x80) != 0; }

// Digits come out lowest first and are appended in reverse; the do loop makes 0 print as "0". n
// must be 0 to 9999 to fit the buffer.
void AppendNumber(int n, std::string& out) {
  char digits[4];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out.push_back(digits[--len]);
}

// Collects SGR parameters separated by ';'.
class Params {
 public:
  explicit Params(std::string& out) : out_(out) {}
  void Add(int n) {
    Sep();
    AppendNumber(n, out_);
  }
  void AddRgb(int selector, Rgb c) {
    Add(selector);
    Add(2);
    Add(c.r);
    Add(c.g);
    Add(c.b);
  }
  bool empty() const { return first_; }

 private:
  void Sep() {
    if (!first_) out_.push_back(';');
    first_ = false;
  }
  std::string& out_;
  bool first_ = true;
};

void AddFg(ColourMode mode, int fg, std::optional<int> old_fg, Params& p) {
  const int ansi = PcToAnsi(fg);
  switch (mode) {
    // Bright colours use the 90 range: ansi 12 gives 94.
    case ColourMode::kSixteen: p.Add(ansi < 8 ? 30 + ansi : 90 + ansi - 8); break;
    case ColourMode::kTrueColour: p.AddRgb(38, kVga[fg]); break;
    case ColourMode::kLinuxConsole: {
      // Bold is what makes the console's foreground bright.
      const bool bright = fg >= 8;
      if (!old_fg || (*old_fg >= 8) != bright) {
        if (bright) {
          p.Add(1);
        } else if (old_fg) {
          // Needed only after a known bright colour; with no old colour the reset has already
          // cleared bold.
          p.Add(22);
        }
      }
      // From 7 to 15 only brightness differs, so bold alone is sent.
      if (!old_fg || (*old_fg & 7) != (fg & 7)) p.Add(30 + (ansi & 7));
      break;
    }
  }
}

void AddBg(ColourMode mode, int bg, Params& p) {
  if (mode == ColourMode::kTrueColour) {
    p.AddRgb(48, kVga[bg]);
  } else {
    p.Add(40 + PcToAnsi(bg));
  }
}

}  // namespace

ColourMode ChooseColourMode(const char* term, const char* colorterm) {
  const std::string_view t = term ? term : "";
  if (t == "linux" || t.starts_with("linux-") || t.starts_with("linux+")) {
    return ColourMode::kLinuxConsole;
  }
  const std::string_view ct = colorterm ? colorterm : "";
  if (ct == "truecolor" || ct == "24bit") return ColourMode::kTrueColour;
  return ColourMode::kSixteen;
}

Rgb VgaRgb(int pc) { return kVga[pc & 0x0F]; }

void AppendSgr(ColourMode mode, std::optional<uint8_t> from, uint8_t to, std::string& out) {
  // Equal bytes would leave the change empty, and an empty SGR means reset.
  if (from && *from == to) return;
  // Two spellings: a change of only what differs, or a reset and all of
  // it; the shorter one goes out.
  std::string change;
  if (from) {
    Params p(change);
    if (Fg(*from) != Fg(to)) AddFg(mode, Fg(to), Fg(*from), p);
    if (Bg(*from) != Bg(to)) AddBg(mode, Bg(to), p);
    if (Blink(*from) != Blink(to)) p.Add(Blink(to) ? 5 : 25);
  }
  std::string reset;
  {
    Params p(reset);
    p.Add(0);
    AddFg(mode, Fg(to), std::nullopt, p);
    AddBg(mode, Bg(to), p);
    if (Blink(to)) p.Add(5);
  }
  out += "\x1b[";  // SGR: CSI, the attributes, m
  // In sixteen colours, 0x9F to 0x07 is "37;40;25" as a change but "0;37;40" as a reset, so the
  // reset goes out; it also wins ties.
  out += (from && change.size() < reset.size()) ? change : reset;
  out.push_back('m');
}

}  // namespace tq
