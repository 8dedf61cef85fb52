#!/usr/bin/env bash
# Runs inside the terminal under test: the program (the arguments) in
# $TQ_RT_WORK, its exit status into `status`, the terminal's line settings
# before and after it into stty.before and stty.after; then the raw bytes of
# the keys typed next, up to a '.', into `probe` as hex, which shows the key
# reporting modes the program left behind.
cd "$TQ_RT_WORK" || exit 1
# Colour mode as a shell profile would set it: xterm drops COLORTERM from
# the environment it is given, kitty sets its own.
if [[ -n ${TQ_RT_COLORTERM:-} ]]; then export COLORTERM=$TQ_RT_COLORTERM; else unset COLORTERM; fi
stty -g >stty.before
"$@"
echo $? >status.part && mv status.part status
stty -g >stty.part && mv stty.part stty.after
stty raw -echo
: >probe.ready
bytes=
while :; do
  b=$(dd bs=1 count=1 2>/dev/null | od -An -tx1 | tr -d ' \n')
  [[ -z $b || $b == 2e ]] && break
  bytes+="$b "
done
stty "$(cat stty.before)"
echo "$bytes" >probe.part && mv probe.part probe
