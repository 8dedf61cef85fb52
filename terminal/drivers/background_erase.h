// Whether the terminal's erases (CSI 2J, CSI K) fill the cells with the
// current background colour (background-colour-erase) or with its own
// default background whatever colour is set. Only the terminals known to
// fill with the current colour are trusted to: xterm and the terminals that
// call themselves xterm (kitty among them), the Linux console, and tmux
// (known by $TMUX, whose panes often say TERM=screen, or by a TERM of its
// own). GNU screen's default has no background-colour-erase ($STY is set in
// its windows, and outside tmux TERM=screen* is screen's), and a terminal
// not known is not trusted either: there the screen writer paints every
// cell it means to be coloured instead of erasing into it.
#pragma once

namespace tq {

// TERM, TMUX and STY as the environment has them (each may be null).
bool ErasesWithBackground(const char* term, const char* tmux, const char* sty);

}  // namespace tq
