#!/usr/bin/env bash
# Runs the program (the arguments) in a window of GNU screen as Debian sets
# it up (the system's screenrc; no background-colour-erase and no alternate
# screen, which are screen's defaults, said again here), inside the terminal
# under test. After the program the window stays open until a key is typed,
# so that a test can look at what the program left there; `ended` then
# holds the program's exit status.
rc=$PWD/screenrc
printf 'startup_message off\ndefbce off\naltscreen off\n' >"$rc"
exec screen -c "$rc" bash -c '"$@"; echo $? >ended.part && mv ended.part ended; read -rsn1' in-screen "$@"
