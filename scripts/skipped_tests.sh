#!/usr/bin/env bash
# skipped_tests.sh RESULTS.xml: one line for each test that skipped, with the
# reason it gave, from the JUnit file that `ctest --output-junit` writes.
set -euo pipefail
[[ -f $1 ]] || exit 0
awk '
  function text(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
    gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s); return s
  }
  /<testcase name="/ {
    match($0, /name="[^"]*"/); name = text(substr($0, RSTART + 6, RLENGTH - 7))
    skipped = 0; reason = 0
  }
  /<skipped / { skipped = 1; ++count }
  skipped && reason { lines[count] = name ": " text($0); skipped = 0; reason = 0; next }
  skipped && /: Skipped$/ { reason = 1 }
  /<\/testcase>/ && skipped { lines[count] = name ": (no reason given)"; skipped = 0 }
  END {
    if (count == 0) exit
    print "skipped tests: " count
    for (i = 1; i <= count; ++i) print "  skipped " lines[i]
  }' "$1"
