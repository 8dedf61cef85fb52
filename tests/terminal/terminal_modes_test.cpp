// The modes switched on for what each terminal answers at start, and the
// bytes that switch them on and off again.
#include "terminal/drivers/terminal_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tq {
namespace {

bool Has(const std::string& bytes, const std::string& part) {
  return bytes.find(part) != std::string::npos;
}

TEST(TerminalModes, EachTerminalGetsWhatItHas) {
  TerminalAnswers kitty;
  kitty.device_attributes = kitty.kitty_keyboard = true;
  kitty.synchronized_output = 2;
  kitty.meta_sends_escape = 0;
  kitty.bracketed_paste = 2;
  kitty.sgr_mouse = 2;
  TerminalAnswers xterm;
  xterm.device_attributes = true;
  xterm.synchronized_output = 0;
  xterm.meta_sends_escape = 2;
  xterm.bracketed_paste = 2;
  xterm.sgr_mouse = 2;
  TerminalAnswers tmux;  // answers the device attributes only
  tmux.device_attributes = true;
  const TerminalAnswers silent;  // answers nothing within the wait

  struct Case {
    const char* who;
    TerminalAnswers answers;
    bool linux_console, mouse;
    std::vector<std::string> on, absent;
  } cases[] = {
      {"kitty",
       kitty,
       false,
       false,
       {"\x1b[>1u", "\x1b[?2004h", "\x1b="},
       {"\x1b[>4;2m", "1036", "\x1b[?1000h"}},
      {"xterm",
       xterm,
       false,
       false,
       {"\x1b[?1036s\x1b[?1036h", "\x1b[>4;2m", "\x1b[?2004h"},
       {"\x1b[>1u", "\x1b[?1000h"}},
      {"tmux", tmux, false, false, {"\x1b[>4;2m", "\x1b[?2004h"}, {"\x1b[>1u", "1036"}},
      // Not all answers in (yet): only what every terminal takes.
      {"silent",
       silent,
       false,
       true,
       {"\x1b=", "\x1b[?2004h", "\x1b[?1000h"},
       {"\x1b[>4;2m", "\x1b[>1u", "1036"}},
      {"kitty, mouse", kitty, false, true, {"\x1b[?1000h\x1b[?1006h", "\x1b[>1u"}, {}},
      {"tmux, mouse", tmux, false, true, {"\x1b[?1000h\x1b[?1006h"}, {}},
      {"Linux console", xterm, true, true, {}, {"\x1b"}},
  };
  for (const Case& c : cases) {
    const TerminalModes m = ChooseModes(c.answers, c.linux_console, c.mouse);
    const std::string on = ModesOn(m);
    for (const std::string& s : c.on) EXPECT_TRUE(Has(on, s)) << c.who << " lacks " << s.substr(1);
    for (const std::string& s : c.absent)
      EXPECT_FALSE(Has(on, s)) << c.who << " has " << s.substr(1);
  }
  EXPECT_TRUE(ChooseModes(kitty, false, false).synchronized_output);
  EXPECT_FALSE(ChooseModes(xterm, false, false).synchronized_output);
  EXPECT_FALSE(ChooseModes(tmux, false, false).synchronized_output);
  TerminalAnswers half = kitty;  // the kitty answer in, the device attributes not yet
  half.device_attributes = false;
  EXPECT_FALSE(ChooseModes(half, false, false).kitty_keyboard);
  EXPECT_FALSE(ChooseModes(half, false, false).synchronized_output);

  // A terminal that reports it lacks bracketed paste or the SGR mouse
  // gets neither.
  TerminalAnswers lacking = tmux;
  lacking.bracketed_paste = 0;
  lacking.sgr_mouse = 0;
  const std::string on = ModesOn(ChooseModes(lacking, false, true));
  EXPECT_FALSE(Has(on, "2004"));
  EXPECT_FALSE(Has(on, "1000"));
}

TEST(TerminalModes, OffUndoesOnInReverseOrder) {
  TerminalModes all;
  all.kitty_keyboard = all.modify_other_keys = all.meta_sends_escape = all.keypad =
      all.bracketed_paste = all.mouse = true;
  EXPECT_EQ(ModesOff(all), "\x1b[?1006l\x1b[?1000l\x1b[<u\x1b[?2004l\x1b>\x1b[>4m\x1b[?1036r");
  EXPECT_EQ(ModesOff(TerminalModes{}), "");
  EXPECT_EQ(ModesOn(TerminalModes{}), "");
  // From the modes without answers to kitty's: only the kitty flags more.
  TerminalAnswers kitty;
  kitty.device_attributes = kitty.kitty_keyboard = true;
  const TerminalModes before = ChooseModes(TerminalAnswers{}, false, false);
  const TerminalModes after = ChooseModes(kitty, false, false);
  EXPECT_EQ(ModesOn(ModesWithout(after, before)), "\x1b[>1u");
  EXPECT_EQ(ModesOff(ModesWithout(before, after)), "");
  // The device attributes come last: their answer closes the others.
  const std::string q = TerminalQueries(true);
  EXPECT_EQ(q.substr(q.size() - 3), "\x1b[c");
  EXPECT_TRUE(Has(q, "\x1b[?u") && Has(q, "\x1b[?2026$p") && Has(q, "\x1b[?1006$p"));
  EXPECT_FALSE(Has(TerminalQueries(false), "1006"));
}

// The cursor's style comes back as the terminal reported it at start
// (DECRQSS: xterm, a bar set before the run stays a bar), else the default
// style; then its blinking as reported (xterm: a steady cursor stays steady
// after the default style), nothing where the terminal did not say (kitty
// answers 0, tmux nothing).
TEST(TerminalModes, CursorStyleAndBlinkGivenBackAsReported) {
  const std::string q = TerminalQueries(false);
  EXPECT_TRUE(Has(q, "\x1b[?12$p"));
  EXPECT_TRUE(Has(q, "\x1bP$q q\x1b\\"));
  struct Case {
    int style;   // -1: no answer
    long blink;  // -1: no answer
    const char* back;
  } cases[] = {
      {-1, 2, "\x1b[0 q\x1b[?12l"}, {-1, 1, "\x1b[0 q\x1b[?12h"}, {-1, 0, "\x1b[0 q"},
      {-1, 4, "\x1b[0 q"},          {-1, -1, "\x1b[0 q"},         {6, 2, "\x1b[6 q\x1b[?12l"},
      {5, 1, "\x1b[5 q\x1b[?12h"},  {2, -1, "\x1b[2 q"},          {0, -1, "\x1b[0 q"},
      {9, -1, "\x1b[0 q"},  // not a style DECSCUSR knows
  };
  for (const Case& c : cases) {
    TerminalAnswers a;
    a.device_attributes = true;
    a.cursor_style = c.style;
    if (c.blink >= 0) a.SetMode(kModeCursorBlink, c.blink);
    EXPECT_EQ(CursorStyleBack(ChooseModes(a, false, false)), c.back)
        << "style " << c.style << " blink " << c.blink;
    // Also before the device attributes are in.
    a.device_attributes = false;
    EXPECT_EQ(CursorStyleBack(ChooseModes(a, false, false)), c.back)
        << "style " << c.style << " blink " << c.blink;
  }
  EXPECT_EQ(CursorStyleBack(TerminalModes{}), "\x1b[0 q");
}

}  // namespace
}  // namespace tq
