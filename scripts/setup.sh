#!/usr/bin/env bash
# Installs the Debian packages the build needs (with apt-get when run as
# root; otherwise prints the apt-get line to run) and builds into a folder.
# Usage: scripts/setup.sh BUILD_DIR [--with-tests] [cmake options...]
#        scripts/setup.sh --for-package
# Without --with-tests only the two programs are built, from their own
# packages. --with-tests builds the tests and benchmarks too, and configure
# stops when a package they need is missing. --for-package installs what
# dpkg-buildpackage needs for debian/ (scripts/package.sh) and builds nothing;
# the tests' packages too unless DEB_BUILD_OPTIONS has nocheck.
set -euo pipefail
source "$(dirname "$0")/tmpdir.sh"

build_dir=$1
[[ $build_dir == --for-package ]] || shift
# The program: the listing is drawn as PDF with cairo in DejaVu Sans Mono,
# on paper sized by libpaper.
packages=(cmake ninja-build g++ pkg-config libsodium-dev libcairo2-dev libpaper-dev fonts-dejavu-core)
optional=()
targets=(--target talequarry talequarry-data)
configure=(-DTQ_REQUIRE_ALL_PARTS=OFF)
package=0
if [[ ${1:-} == --with-tests ]]; then
  shift
  packages+=(libgtest-dev libbenchmark-dev libvterm-dev faketime less nano groff-base poppler-utils paps ghostscript)
  [[ ${TQ_CI_TOOLS:-0} == 1 ]] && packages+=(clang libclang-rt-14-dev clang-format clang-tidy dpkg-dev debhelper file lintian debootstrap python3)
  # CI also runs the real-terminal tests (X server, terminals, tmux and GNU
  # screen inside xterm, key events, screenshots); elsewhere they skip when
  # these are missing.
  [[ ${TQ_CI_TOOLS:-0} == 1 ]] && packages+=(xvfb xterm kitty xdotool x11-apps libgl1-mesa-dri fonts-dejavu-core tmux screen)
  # And the Linux console test: a Debian kernel under QEMU booting a busybox
  # initramfs (packed with cpio) with the keymap console-setup makes (ckbcomp)
  # compiled by kbd's loadkeys. A kernel package may not set itself up in a
  # container, so these are installed apart and may fail: the test then
  # skips and says why.
  [[ ${TQ_CI_TOOLS:-0} == 1 ]] && optional+=(qemu-system-x86 linux-image-amd64 busybox-static cpio console-setup kbd)
  targets=()
  configure=(-DTQ_REQUIRE_ALL_PARTS=ON)
elif [[ $build_dir == --for-package ]]; then
  # debian/control's Build-Depends (debhelper-compat is debhelper's; those
  # marked <!nocheck> are the tests'), and what builds and checks a package.
  nocheck=0
  [[ " ${DEB_BUILD_OPTIONS:-} " == *" nocheck "* ]] && nocheck=1
  mapfile -t packages < <(awk -v nocheck=$nocheck '
    /^[^ \t]/ { on = /^Build-Depends:/; sub(/^Build-Depends:/, "") }
    on { n = split($0, deps, ",")
         for (i = 1; i <= n; i++) {
           d = deps[i]
           if (nocheck && d ~ /<!nocheck>/) continue
           sub(/[(<].*/, "", d); gsub(/[ \t]/, "", d); sub(/^debhelper-compat$/, "debhelper", d)
           if (d != "") print d } }' "$(dirname "$0")/../debian/control")
  packages+=(g++ dpkg-dev file lintian)
  package=1
fi

# apt-get's verbs, each waiting for a lock that another apt holds; the
# option follows the verb, so the printed line reads "apt-get install ...".
update=(apt-get update -o DPkg::Lock::Timeout=600)
install=(apt-get install -o DPkg::Lock::Timeout=600 -y --no-install-recommends)
# The packages of the list that are not installed.
missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
# Installs the packages with apt-get; on failure apt's last lines go to
# stderr and the status is apt's.
apt_install() {
  local log rc=0
  log=$(mktemp)
  export DEBIAN_FRONTEND=noninteractive
  { "${update[@]}" && "${install[@]}" "$@"; } >"$log" 2>&1 || rc=$?
  ((rc == 0)) || tail -n 25 "$log" >&2
  rm -f "$log"
  return "$rc"
}

mapfile -t missing < <(missing_of "${packages[@]}")
if ((${#missing[@]})); then
  # The one line that installs them: run here as root, printed otherwise.
  line="${update[*]} && ${install[*]} ${missing[*]}"
  if [[ $(id -u) == 0 ]]; then
    echo "setup: installing ${#missing[@]} Debian packages with apt-get (a few minutes on a fresh machine):"
    echo "  $line"
    # apt's own output is kept back unless it fails: then its last lines say which
    # package broke.
    apt_install "${missing[@]}" || { echo "setup: apt-get failed (its last lines above)" >&2; exit 1; }
    echo "setup: packages installed"
  else
    echo "setup: missing Debian packages: ${missing[*]}" >&2
    echo "Run as root (it is what this script runs itself as root), then run this again:" >&2
    echo "  $line" >&2
    exit 1
  fi
fi
mapfile -t missing < <(missing_of "${optional[@]}")
if ((${#missing[@]})) && [[ $(id -u) == 0 ]]; then
  echo "setup: installing the Linux console test's ${#missing[@]} packages: ${missing[*]}"
  if apt_install "${missing[@]}"; then
    echo "setup: packages installed"
  else
    # A package left half set up would fail every later apt-get: it goes.
    mapfile -t broken < <(dpkg-query -W -f='${Package} ${Status}\n' | awk '$4 != "installed" && $4 != "not-installed" && $4 != "config-files" { print $1 }')
    ((${#broken[@]} == 0)) || dpkg --purge --force-remove-reinstreq "${broken[@]}" >/dev/null 2>&1 || true
    echo "setup: those packages did not install (apt's last lines above); the Linux console test will skip" >&2
  fi
fi

((package)) && exit 0

echo "setup: configuring $build_dir/ with CMake"
cmake -S "$(dirname "$0")/.." -B "$build_dir" -G Ninja "${configure[@]}" "$@" >/dev/null
if ((${#targets[@]})); then
  echo "setup: building ${targets[*]:1} in $build_dir/"
else
  echo "setup: building everything in $build_dir/"
fi
cmake --build "$build_dir" "${targets[@]}"
