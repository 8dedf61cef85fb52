#!/usr/bin/env bash
# Sets up, builds and runs every test. With --ci (what CI runs) the build
# treats warnings as errors, the code must be laid out as clang-format says
# and clang-tidy must find nothing, the Debian package is built and checked
# with lintian (scripts/package.sh), the tests run a second time in an
# AddressSanitizer + UndefinedBehaviorSanitizer build, and each fuzz target
# runs for a while. The tests that skipped are listed with their reasons.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/tmpdir.sh
ci=0
[[ ${1:-} == --ci ]] && ci=1
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}

run_tests() {  # BUILD_DIR
  local rc=0
  ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 300 \
    --output-junit results.xml || rc=$?
  # ctest names the tests that skipped; their reasons are in their output.
  scripts/skipped_tests.sh "$1/results.xml"
  return "$rc"
}

if ((ci)); then
  # Release: GCC's -O3 warns where -O2 does not (the sanitizer build below is Debug).
  TQ_CI_TOOLS=1 scripts/setup.sh build --with-tests -DTQ_WERROR=ON -DCMAKE_BUILD_TYPE=Release
else
  scripts/setup.sh build --with-tests
fi
run_tests build

if ((ci)); then
  # The code is laid out as .clang-format says and stays clean of the checks
  # in .clang-tidy (every finding is an error there).
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run -Werror
  echo "clang-format: the layout holds"
  run-clang-tidy-14 -j "$jobs" -p build -quiet "$PWD/(app|screen|store|report|terminal|printer|files|codepage|tools|tests|bench)/" \
    > build/clang-tidy.log 2>&1 || { grep -E 'error:|warning:' build/clang-tidy.log >&2; exit 1; }
  echo "clang-tidy: no findings"

  # The Debian source and binary packages build with dpkg-buildpackage from
  # a clean clone (without their tests, which run here anyway; warnings as
  # errors) and lintian finds no error or warning; .ci/run installs the
  # package on a fresh machine.
  DEB_BUILD_OPTIONS=nocheck DEB_CXXFLAGS_APPEND=-Werror scripts/package.sh

  scripts/setup.sh build-asan --with-tests -DTQ_WERROR=ON -DTQ_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=Debug -DTQ_BUILD_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" run_tests build-asan

  # Fuzz targets: clang with libFuzzer, a short run each on its seed corpus.
  scripts/setup.sh build-fuzz --with-tests -DTQ_BUILD_FUZZ=ON -DTQ_BUILD_BENCH=OFF \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
  while IFS= read -r fuzzer; do
    name=$(basename "$fuzzer")
    corpus=$(find tests -type d -name "corpus_${name#fuzz_}" | head -n 1)
    work=$(mktemp -d)
    [[ -n $corpus ]] && cp -r "$corpus"/. "$work"/
    echo "fuzzing $name for ${TQ_FUZZ_SECONDS:-30} s"
    "$fuzzer" -max_total_time="${TQ_FUZZ_SECONDS:-30}" -rss_limit_mb=2048 -timeout=10 "$work" 2>&1 | tail -n 3
    rm -rf "$work"
  done < <(find build-fuzz -type f -name 'fuzz_*' -perm -u+x)
fi
