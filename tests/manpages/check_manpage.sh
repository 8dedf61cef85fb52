#!/usr/bin/env bash
# check_manpage.sh PROGRAM PAGE: the page renders without warnings, and every
# long option that PROGRAM --help lists appears in the rendered page, as does
# every installed path it names; no configure placeholder is left unfilled.
set -euo pipefail
prog=$1
page=$2
warnings=$(groff -ww -mandoc -z "$page" 2>&1)
if [[ -n $warnings ]]; then
  echo "groff warnings for $page:"; echo "$warnings"; exit 1
fi
rendered=$(groff -mandoc -Tutf8 -P-cbou "$page" 2>/dev/null | sed 's/\xe2\x80\x90/-/g; s/\xe2\x88\x92/-/g')
options=$("$prog" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u)
[[ -n $options ]] || { echo "$prog --help lists no options"; exit 1; }
missing=0
for opt in $options; do
  if ! grep -qF -- "$opt" <<<"$rendered"; then
    echo "$page does not mention $opt"; missing=1
  fi
done
if grep -qE '@[A-Z_]+@' "$page"; then
  echo "$page has an unfilled placeholder: $(grep -oE '@[A-Z_]+@' "$page" | head -n 1)"; missing=1
fi
# The installed sample's path, as the help of a program copied on its own
# names it (run from the build directory, the help names the source tree's).
alone=$(mktemp -d)
trap 'rm -rf "$alone"' EXIT
cp "$prog" "$alone/"
for path in $("$alone/$(basename "$prog")" --help | grep -oE '(^| )/[^ ]*/sample\.txt' | sort -u); do
  if ! grep -qF -- "$path" <<<"$rendered"; then
    echo "$page does not name $path"; missing=1
  fi
done
count=$(wc -w <<<"$options")
((missing == 0)) && echo "$page: $count options all documented"
exit $missing
