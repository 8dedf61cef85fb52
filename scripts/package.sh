#!/usr/bin/env bash
# Builds the Debian package in build-deb/ (a release build for /usr with
# Debian's build flags), says its size and dependencies, and checks it with
# lintian: exits non-zero when lintian reports an error.
# Usage: scripts/package.sh [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build-deb --for-package "$@"
rm -f build-deb/talequarry_*.deb
(cd build-deb && cpack -G DEB >/dev/null)
deb=$(ls "$PWD"/build-deb/talequarry_*.deb)
echo "package: $deb: $(du -k "$deb" | cut -f1) KiB, installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# dpkg-shlibdeps fills it; without it (or without `file`) cpack leaves it empty.
[[ $depends == *libsodium* ]] || { echo "package: Depends does not name libsodium" >&2; exit 1; }
# lintian warns when run as root; the package is only read.
out=$(lintian --fail-on error "$deb" 2>&1) && rc=0 || rc=$?
tags=$(grep -v 'running with root privileges' <<<"$out" || true)
echo "lintian: ${tags:-no tags}"
exit "$rc"
