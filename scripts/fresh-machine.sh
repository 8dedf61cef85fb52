#!/usr/bin/env bash
# The README's two commands on a fresh Debian 12: each check gets a new
# minbase chroot made by debootstrap, with a clean clone of the committed
# HEAD in it. Run as root (debootstrap, chroot and mounts need it).
# Usage: scripts/fresh-machine.sh [CHECK...]   (default: root desktop)
#   root      as root in /root/p: ./test.sh passes; in another new chroot
#             ./run.sh shows the menu.
#   desktop   a desktop user's machine: cups-client installed (lp on PATH, no
#             printer set up), a normal user with a 0700 home and the clone in
#             it. The user's ./test.sh stops and prints the apt-get line, root
#             runs that line, then the user's ./test.sh passes and ./run.sh
#             shows the menu.
#   package=FILE.deb
#             apt-get installs the package and what it depends on, nothing
#             else; the data tool loads and checks the sample that --help
#             names, and the program shows the menu and prints the listing
#             as PDF pages in the packaged font.
# Prints a PASS or FAIL line for each step with its time; exits 1 on a FAIL,
# 2 when a chroot cannot be made. Logs go to build-fresh/, with the skipped
# tests of each ./test.sh in CHECK-skipped.txt.
# The debootstrap base is made once a run (TQ_FRESH_BASE=FILE.tar keeps it
# in FILE.tar and reuses it), and the chroots of a run share the downloaded
# packages. TQ_FRESH_MIRROR overrides the Debian mirror read from this
# machine's apt sources. CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL
# are passed in.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
repo=$PWD
here=$(dirname "$0")
source scripts/tmpdir.sh
checks=("$@")
((${#checks[@]})) || checks=(root desktop)

[[ $(id -u) == 0 ]] || { echo "fresh: run as root" >&2; exit 2; }
for c in "${checks[@]}"; do
  case $c in
    root | desktop) ;;
    package=*) [[ -f ${c#package=} ]] || { echo "fresh: no such package: ${c#package=}" >&2; exit 2; } ;;
    *) echo "fresh: unknown check $c (root, desktop, package=FILE.deb)" >&2; exit 2 ;;
  esac
done
command -v debootstrap >/dev/null || { echo "fresh: debootstrap is not installed" >&2; exit 2; }

mirror=${TQ_FRESH_MIRROR:-}
if [[ -z $mirror ]]; then
  mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null)
fi
if [[ -z $mirror ]]; then
  mirror=$(awk '$1 == "deb" { for (i = 2; i <= NF; ++i) if ($i ~ /^[a-z]+:/) { print $i; exit } }' \
    /etc/apt/sources.list 2>/dev/null)
fi
[[ -n $mirror ]] || { echo "fresh: no Debian mirror in this machine's apt sources; set TQ_FRESH_MIRROR" >&2; exit 2; }

logs=$repo/build-fresh
mkdir -p "$logs"
work=$(mktemp -d)
mkdir -p "$work/archives/partial"
roots=()

# Unmounts a chroot's file systems and removes it; a chroot that still has
# something mounted is left in place (and said), never removed through it.
drop_root() {  # ROOT
  local r=$1 m
  for m in var/cache/apt/archives sys proc dev/pts dev; do
    mountpoint -q "$r/$m" && umount -l "$r/$m"
  done
  for m in var/cache/apt/archives sys proc dev/pts dev; do
    if mountpoint -q "$r/$m"; then
      echo "fresh: $r/$m is still mounted; $r is left in place" >&2
      return 1
    fi
  done
  rm -rf --one-file-system "$r"
}
drop_roots() {
  local r left=0
  for r in "${roots[@]}"; do
    [[ ! -d $r ]] || drop_root "$r" || left=1
  done
  roots=()
  return "$left"
}
# shellcheck disable=SC2317  # run by the trap
cleanup() { drop_roots && rm -rf --one-file-system "$work"; }
trap cleanup EXIT

base=${TQ_FRESH_BASE:-$work/base.tar}
if [[ ! -s $base ]]; then
  start=$SECONDS
  b=$work/debootstrap
  if ! debootstrap --variant=minbase bookworm "$b" "$mirror" >"$logs/debootstrap.log" 2>&1; then
    tail -n 3 "$logs/debootstrap.log" >&2
    echo "fresh: debootstrap failed (whole log: $logs/debootstrap.log)" >&2
    exit 2
  fi
  tar -C "$b" -cf "$base" . && rm -rf --one-file-system "$b"
  echo "fresh: Debian 12 base made with debootstrap from $mirror in $((SECONDS - start)) s"
fi

# Makes a new chroot from the base in $root, with a clone of HEAD at
# CLONE_PATH inside it when one is given.
new_root() {  # [CLONE_PATH]
  local r
  r=$(mktemp -d "$work/root.XXXX")
  roots+=("$r")
  tar -C "$r" -xf "$base"
  chmod 755 "$r"
  cp /etc/resolv.conf "$r/etc/" 2>/dev/null
  mount --bind /dev "$r/dev" && mount --bind /dev/pts "$r/dev/pts" &&
    mount -t proc proc "$r/proc" && mount -t sysfs sys "$r/sys" &&
    mount --bind "$work/archives" "$r/var/cache/apt/archives" || return 1
  root=$r
  [[ -z ${1:-} ]] || clone "$1"
}
clone() {  # PATH
  git clone -q "$repo" "$root$1" && git -C "$root$1" checkout -q "$(git -C "$repo" rev-parse HEAD)"
}

# Runs a command line in the chroot $root as root, with the environment a
# fresh login has (and the build and test parallelism passed in).
in_root() {  # COMMAND_LINE
  env -i TERM=xterm-256color LANG=C.UTF-8 HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL} \
    ${CTEST_PARALLEL_LEVEL:+CTEST_PARALLEL_LEVEL=$CTEST_PARALLEL_LEVEL} \
    chroot "$root" /bin/bash -c "$1"
}
# The same as the desktop user, in a login shell of theirs.
as_reader() {  # COMMAND_LINE
  in_root "runuser -l reader -w LANG,TERM,CMAKE_BUILD_PARALLEL_LEVEL,CTEST_PARALLEL_LEVEL -c $(printf %q "$1")"
}

rc=0
pass() { echo "PASS fresh.$1 ($2 s): $3"; }
fail() { echo "FAIL fresh.$1 ($2 s): $3"; rc=1; }
# The log's last lines that say what failed, on one line.
why() { grep -E 'FAILED|Failed|error|Error' "$1" | tail -n 4 | tr '\n' ' ' | cut -c1-300; }

# A test.sh run: PASS with ctest's summary line, the skipped tests kept.
test_sh() {  # NAME RUNNER
  local name=$1 runner=$2 start=$SECONDS log=$logs/$1-test.log
  if $runner "cd ${3:-/root/p} && ./test.sh" >"$log" 2>&1; then
    grep -E '^ +skipped ' "$log" >"$logs/$name-skipped.txt"
    pass "$name-test" $((SECONDS - start)) "$(grep -E 'tests passed' "$log" | tail -n 1);\
 $(wc -l <"$logs/$name-skipped.txt") skipped (listed in $logs/$name-skipped.txt)"
  else
    fail "$name-test" $((SECONDS - start)) "$(why "$log") (whole log: $log)"
  fi
}
# A menu_on_pty.py run of a command line in the chroot.
menu_run() {  # NAME COMMAND_LINE [menu_on_pty options...]
  local name=$1 line=$2 start=$SECONDS out
  shift 2
  if out=$(python3 "$here/menu_on_pty.py" "$@" -- env -i TERM=xterm-256color LANG=C.UTF-8 HOME=/root \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    chroot "$root" /bin/bash -c "$line" 2>&1); then
    pass "$name" $((SECONDS - start)) "menu shown, Esc ended it with status 0"
  else
    fail "$name" $((SECONDS - start)) "$(cut -c1-300 <<<"$out")"
  fi
}

check_root() {
  new_root /root/p || { echo "fresh: cannot make a chroot" >&2; exit 2; }
  test_sh root in_root
  # A new machine again, so that ./run.sh gets no help from ./test.sh.
  new_root /root/p || { echo "fresh: cannot make a chroot" >&2; exit 2; }
  menu_run root-run 'cd /root/p && ./run.sh'
}

check_desktop() {
  new_root || { echo "fresh: cannot make a chroot" >&2; exit 2; }
  local start=$SECONDS log=$logs/desktop-first.log line first=0
  in_root 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends cups-client' \
    >"$logs/desktop-setup.log" 2>&1 || { echo "fresh: cannot install cups-client" >&2; exit 2; }
  if ! { in_root 'useradd -m -s /bin/bash reader && chmod 700 /home/reader' && clone /home/reader/p &&
    in_root 'chown -R reader:reader /home/reader/p && command -v lp'; } >>"$logs/desktop-setup.log" 2>&1; then
    echo "fresh: cannot set up the user" >&2
    exit 2
  fi

  as_reader 'cd ~/p && ./test.sh' >"$log" 2>&1 || first=$?
  # The line the user is told to run as root.
  line=$(grep -A1 '^Run as root' "$log" | tail -n 1 | sed 's/^ *//')
  if ((first == 0)) || [[ $line != apt-get* ]]; then
    fail desktop-asks-root $((SECONDS - start)) "./test.sh as the user should stop and print the apt-get line (exit $first): $(tail -n 2 "$log" | tr '\n' ' ' | cut -c1-200)"
    return
  fi
  pass desktop-asks-root $((SECONDS - start)) "$(cut -c1-150 <<<"$line") ..."
  start=$SECONDS
  if ! in_root "DEBIAN_FRONTEND=noninteractive $line" >"$logs/desktop-root.log" 2>&1; then
    fail desktop-root-line $((SECONDS - start)) "the printed line failed: $(tail -n 2 "$logs/desktop-root.log" | tr '\n' ' ' | cut -c1-200)"
    return
  fi
  pass desktop-root-line $((SECONDS - start)) "root ran the printed line"
  test_sh desktop as_reader /home/reader/p
  menu_run desktop-run "runuser -l reader -w LANG,TERM -c 'cd ~/p && ./run.sh'"
}

check_package() {  # FILE.deb
  new_root /root/p || { echo "fresh: cannot make a chroot" >&2; exit 2; }
  local start=$SECONDS log=$logs/package.log deb
  deb=/root/$(basename "$1")
  cp "$1" "$root$deb"
  if ! in_root "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $deb" \
    >"$log" 2>&1; then
    fail package-install $((SECONDS - start)) "$(tail -n 3 "$log" | tr '\n' ' ' | cut -c1-300)"
    return
  fi
  pass package-install $((SECONDS - start)) "apt-get installed $(basename "$1") and what it depends on"
  start=$SECONDS
  # shellcheck disable=SC2016  # expanded in the chroot
  if in_root 'set -e; talequarry --version; talequarry-data --version
      sample=$(talequarry --help | grep -oE "/[^ ]*/sample\.txt")
      [[ $sample == /usr/share/talequarry/sample.txt ]] || { echo "--help names \"$sample\""; exit 1; }
      mkdir -p /root/data && talequarry-data load "$sample" /root/data && talequarry-data check /root/data
      man -w talequarry >/dev/null 2>&1 || test -f /usr/share/man/man1/talequarry.1.gz' >>"$log" 2>&1; then
    pass package-sample $((SECONDS - start)) "the data tool loaded and checked the sample --help names"
  else
    fail package-sample $((SECONDS - start)) "$(tail -n 3 "$log" | tr '\n' ' ' | cut -c1-300)"
    return
  fi
  menu_run package-run 'cd /root/data && talequarry --printer /root/data/listing.pdf' --print-to "$root/root/data/listing.pdf"
  local pdf=$root/root/data/listing.pdf pages
  pages=$(grep -ac '/Type /Page ' "$pdf" 2>/dev/null)
  if grep -aq 'DejaVuSansMono' "$pdf" 2>/dev/null && ((pages > 0)); then
    pass package-listing 0 "the listing is $pages PDF pages in DejaVu Sans Mono"
  else
    fail package-listing 0 "no PDF listing in DejaVu Sans Mono in $pdf"
  fi
}

for c in "${checks[@]}"; do
  case $c in
    root) check_root ;;
    desktop) check_desktop ;;
    package=*) check_package "$(realpath "${c#package=}")" ;;
  esac
  drop_roots || exit 2
done
exit "$rc"
