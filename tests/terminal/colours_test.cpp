/*
 * Checks how a PC attribute byte becomes terminal colour bytes: colour numbers are reordered for
 * ANSI or turned into RGB values, then only the difference between two attributes is written. The
 * colour mode, chosen from two environment strings, decides the form of those bytes. The tests
 * share no state.
 */
#include "terminal/drivers/colours.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

// Starts from an empty string because AppendSgr adds to its output, so the result is this one
// change alone.
std::string Sgr(ColourMode mode, std::optional<uint8_t> from, uint8_t to) {
  std::string out;
  AppendSgr(mode, from, to, out);
  return out;
}

TEST(Colours, PcColoursMapToAnsiOrderAndVgaValues) {
  struct Row {
    int pc, ansi;
    Rgb vga;
  } table[] = {
      {0, 0, {0x00, 0x00, 0x00}},   {1, 4, {0x00, 0x00, 0xAA}},   {2, 2, {0x00, 0xAA, 0x00}},
      {3, 6, {0x00, 0xAA, 0xAA}},   {4, 1, {0xAA, 0x00, 0x00}},   {5, 5, {0xAA, 0x00, 0xAA}},
      {6, 3, {0xAA, 0x55, 0x00}},   {7, 7, {0xAA, 0xAA, 0xAA}},   {8, 8, {0x55, 0x55, 0x55}},
      {9, 12, {0x55, 0x55, 0xFF}},  {10, 10, {0x55, 0xFF, 0x55}}, {11, 14, {0x55, 0xFF, 0xFF}},
      {12, 9, {0xFF, 0x55, 0x55}},  {13, 13, {0xFF, 0x55, 0xFF}}, {14, 11, {0xFF, 0xFF, 0x55}},
      {15, 15, {0xFF, 0xFF, 0xFF}},
  };
  for (const Row& r : table) {
    EXPECT_EQ(PcToAnsi(r.pc), r.ansi) << r.pc;
    // The mapping swaps bits 0 and 2 and keeps bit 3, so it is its own inverse: 3 gives 6 and 6
    // gives 3.
    EXPECT_EQ(PcToAnsi(r.ansi), r.pc) << r.pc;
    EXPECT_EQ(VgaRgb(r.pc), r.vga) << r.pc;
  }
}

TEST(Colours, SgrSequences) {
  constexpr auto k16 = ColourMode::kSixteen;
  constexpr auto k24 = ColourMode::kTrueColour;
  // Brightness is a separate attribute here, 1 on and 22 off, so 0x1F to 0x17 sends only 22.
  constexpr auto kCon = ColourMode::kLinuxConsole;
  struct Case {
    ColourMode mode;
    // With no previous attribute, the sequence begins with a reset (0) and names both colours.
    std::optional<uint8_t> from;
    // Foreground in bits 0-3, background in 4-6, blink in 7: 0x9E is 14 on 1, blinking, hence 93,
    // 44 and 5.
    uint8_t to;
    const char* bytes;
  } cases[] = {
      {k16, std::nullopt, 0x07, "\x1b[0;37;40m"},
      {k16, std::nullopt, 0x1F, "\x1b[0;97;44m"},
      {k16, std::nullopt, 0x9E, "\x1b[0;93;44;5m"},  // blinking yellow on blue
      {k16, 0x1F, 0x1F, ""},
      {k16, 0x1F, 0x1E, "\x1b[93m"},
      {k16, 0x3F, 0x7F, "\x1b[47m"},
      {k16, 0x9E, 0x1E, "\x1b[25m"},
      {k16, 0x07, 0x70, "\x1b[30;47m"},
      {k24, std::nullopt, 0x4F, "\x1b[0;38;2;255;255;255;48;2;170;0;0m"},
      {k24, 0x4F, 0x46, "\x1b[38;2;170;85;0m"},
      {kCon, std::nullopt, 0x1F, "\x1b[0;1;37;44m"},
      {kCon, std::nullopt, 0x07, "\x1b[0;37;40m"},
      {kCon, 0x1F, 0x17, "\x1b[22m"},
      {kCon, 0x17, 0x1E, "\x1b[1;33m"},
      {kCon, 0x9E, 0x1C, "\x1b[31;25m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sgr(c.mode, c.from, c.to), c.bytes)
        << static_cast<int>(c.mode) << " " << (c.from ? *c.from : -1) << " -> " << int{c.to};
  }
}

TEST(Colours, ModeFromTheEnvironment) {
  EXPECT_EQ(ChooseColourMode("xterm-256color", nullptr), ColourMode::kSixteen);
  EXPECT_EQ(ChooseColourMode("xterm-256color", "truecolor"), ColourMode::kTrueColour);
  EXPECT_EQ(ChooseColourMode("tmux-256color", "24bit"), ColourMode::kTrueColour);
  EXPECT_EQ(ChooseColourMode("screen", "yes"), ColourMode::kSixteen);
  // The console's TERM outranks a COLORTERM that asks for true colour.
  EXPECT_EQ(ChooseColourMode("linux", "truecolor"), ColourMode::kLinuxConsole);
  EXPECT_EQ(ChooseColourMode(nullptr, nullptr), ColourMode::kSixteen);
}

}  // namespace
}  // namespace tq
