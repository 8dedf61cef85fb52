#!/usr/bin/env bash
# Sets a steady bar cursor (DECSCUSR 6) as a user's shell might, runs the
# program (the arguments), and asks the terminal for its cursor style
# (DECRQSS) and its blinking (DECRQM 12) before and after the program: the
# answers go into cursor.before and cursor.after as "6 q 2" (the style's
# parameters, then 1 blinking or 2 steady).
saved=$(stty -g)
ask() {
  local style='' blink=''
  stty raw -echo
  printf '\033P$q q\033\\' >/dev/tty
  IFS= read -r -d '\' -t 5 style </dev/tty
  printf '\033[?12$p' >/dev/tty
  IFS= read -r -d 'y' -t 5 blink </dev/tty
  stty "$saved"
  style=${style#*\$r}
  blink=${blink#*;}
  printf '%s %s\n' "${style%$'\e'}" "${blink%\$}"
}
printf '\033[6 q'
ask >cursor.before
"$@"
status=$?
ask >cursor.after
exit $status
