#include "terminal/drivers/background_erase.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(BackgroundErase, TrustedOnlyWhereTheTerminalIsKnownToHaveIt) {
  struct Case {
    const char *term, *tmux, *sty;
    bool fills;
  } cases[] = {
      {"xterm", nullptr, nullptr, true},
      {"xterm-256color", nullptr, nullptr, true},
      {"xterm-kitty", nullptr, nullptr, true},
      {"linux", nullptr, nullptr, true},
      {"tmux-256color", nullptr, nullptr, true},
      // tmux's panes often say screen: $TMUX tells.
      {"screen", "/tmp/tmux-0/default,123,0", nullptr, true},
      {"screen-256color", "/tmp/tmux-0/default,123,0", nullptr, true},
      // GNU screen: by $STY, or by its TERM outside tmux; $STY wins over
      // anything else the window's TERM says.
      {"screen", nullptr, nullptr, false},
      {"screen.xterm-256color", nullptr, nullptr, false},
      {"screen", "", nullptr, false},
      {"xterm-256color", nullptr, "1234.pts-0.host", false},
      {"screen", "/tmp/tmux-0/default,123,0", "1234.pts-0.host", false},
      // Not known: not trusted.
      {"rxvt-unicode", nullptr, nullptr, false},
      {"vt100", nullptr, nullptr, false},
      {"dumb", nullptr, nullptr, false},
      {"", nullptr, nullptr, false},
      {nullptr, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErasesWithBackground(c.term, c.tmux, c.sty), c.fills)
        << (c.term ? c.term : "(no TERM)") << " TMUX=" << (c.tmux ? c.tmux : "")
        << " STY=" << (c.sty ? c.sty : "");
  }
}

}  // namespace
}  // namespace tq
