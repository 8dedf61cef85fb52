#!/usr/bin/env bash
# check_install.sh BUILD_DIR PREFIX FILE...: `cmake --install BUILD_DIR` into
# a scratch DESTDIR installs exactly the FILEs (relative to PREFIX), the
# programs among them runnable from there.
set -euo pipefail
build=$1
prefix=$2
shift 2
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest cmake --install "$build" >/dev/null
expected=$(printf '%s\n' "$@" | sed "s|^|$prefix/|" | sort)
installed=$(cd "$dest" && find . -type f -o -type l | sed 's|^\.||' | sort)
if [[ $installed != "$expected" ]]; then
  echo "installed files differ from the expected ones (< expected, > installed):"
  diff <(echo "$expected") <(echo "$installed") | grep '^[<>]'
  exit 1
fi
for prog in talequarry talequarry-data; do
  "$dest$prefix/bin/$prog" --version >/dev/null || { echo "$prog --version failed"; exit 1; }
done
echo "installed: $(wc -l <<<"$installed") files under $prefix"
