#!/usr/bin/env bash
# Builds the Debian source and binary packages from debian/ with
# dpkg-buildpackage, in a clean clone of the committed HEAD (nothing
# uncommitted or built here gets in), and checks the .changes with lintian:
# an error or a warning fails. The results are left in build-deb/.
# Usage: scripts/package.sh   (DEB_BUILD_OPTIONS=nocheck leaves the tests out
# of the package build)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/tmpdir.sh
scripts/setup.sh --for-package
if [[ " ${DEB_BUILD_OPTIONS:-} " == *" nocheck "* ]]; then
  # The tests' build dependencies are marked <!nocheck>.
  export DEB_BUILD_PROFILES="nocheck ${DEB_BUILD_PROFILES:-}"
fi

version=$(dpkg-parsechangelog -S Version)
upstream=$(sed -nE 's/^project\(talequarry VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
[[ $version == "$upstream" ]] || {
  echo "package: debian/changelog is at $version, CMakeLists.txt at $upstream" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q . "$work/talequarry"
rm -rf build-deb
mkdir -p build-deb
echo "package: dpkg-buildpackage -us -uc in a clean clone of $(git rev-parse --short HEAD)"
if ! (cd "$work/talequarry" && dpkg-buildpackage -us -uc) >build-deb/build.log 2>&1; then
  echo "package: dpkg-buildpackage failed; its last lines (all in build-deb/build.log):" >&2
  tail -n 25 build-deb/build.log >&2
  exit 1
fi
find "$work" -maxdepth 1 -type f -exec cp {} build-deb/ \;
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
deb=$PWD/build-deb/talequarry_${version}_$arch.deb
changes=build-deb/talequarry_${version}_$arch.changes
echo "package: $deb: $(du -k "$deb" | cut -f1) KiB, installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The shlibs scan gives libsodium and cairo; libpaper, opened by its soname,
# comes from the build folder's paper-package; the font and the editor chooser
# are named in debian/control.
for lib in libsodium libcairo libpaper fonts-dejavu-core sensible-utils; do
  [[ $depends == *$lib* ]] || { echo "package: Depends does not name $lib" >&2; exit 1; }
done
echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
# lintian says it should not run as root; the packages are only read.
out=$(lintian --fail-on error,warning "$changes" 2>&1) && rc=0 || rc=$?
tags=$(grep -v 'root privileges' <<<"$out" || true)
echo "lintian: ${tags:-no errors or warnings}"
exit "$rc"
