#!/usr/bin/env bash
# Installs the Debian packages the build needs (with apt-get when run as
# root; otherwise prints the apt-get line to run) and builds into a folder.
# Usage: scripts/setup.sh BUILD_DIR [--with-tests] [cmake options...]
set -euo pipefail

build_dir=$1
shift
packages=(cmake ninja-build g++ pkg-config libsodium-dev)
if [[ ${1:-} == --with-tests ]]; then
  shift
  packages+=(libgtest-dev libbenchmark-dev libvterm-dev faketime less nano groff-base)
  [[ ${TQ_CI_TOOLS:-0} == 1 ]] && packages+=(clang libclang-rt-14-dev dpkg-dev groff-base)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) == 0 ]]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

cmake -S "$(dirname "$0")/.." -B "$build_dir" -G Ninja "$@" >/dev/null
cmake --build "$build_dir"
