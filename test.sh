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

# The CI builds are the presets of CMakePresets.json (ci, ci-asan, ci-fuzz),
# each in its folder build-PRESET/; their test presets carry the timeout and
# the sanitizers' settings.
run_tests() {  # BUILD_DIR [PRESET]
  local rc=0 how=(--test-dir "$1" --output-on-failure --timeout 300)
  [[ -n ${2:-} ]] && how=(--preset "$2")
  ctest "${how[@]}" -j "$jobs" --output-junit results.xml || rc=$?
  # ctest names the tests that skipped; their reasons are in their output.
  scripts/skipped_tests.sh "$1/results.xml"
  return "$rc"
}

if ((ci)); then
  # Release: GCC's -O3 warns where -O2 does not (the sanitizer build below is Debug).
  TQ_CI_TOOLS=1 scripts/setup.sh build-ci --with-tests --preset=ci
  run_tests build-ci ci
else
  scripts/setup.sh build --with-tests
  run_tests build
fi

if ((ci)); then
  # The code is laid out as .clang-format says and stays clean of the checks
  # in .clang-tidy (every finding is an error there).
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run -Werror
  echo "clang-format: the layout holds"
  run-clang-tidy-14 -j "$jobs" -p build-ci -quiet "$PWD/(app|screen|store|report|terminal|printer|files|codepage|tools|tests|bench)/" \
    > build-ci/clang-tidy.log 2>&1 || { grep -E 'error:|warning:' build-ci/clang-tidy.log >&2; exit 1; }
  echo "clang-tidy: no findings"

  # The Debian source and binary packages build with dpkg-buildpackage from
  # a clean clone (without their tests, which run here anyway; warnings as
  # errors) and lintian finds no error or warning; .ci/run installs the
  # package on a fresh machine.
  DEB_BUILD_OPTIONS=nocheck DEB_CXXFLAGS_APPEND=-Werror scripts/package.sh

  scripts/setup.sh build-ci-asan --with-tests --preset=ci-asan
  run_tests build-ci-asan ci-asan

  # Fuzz targets: clang with libFuzzer, a short run each on its seed corpus.
  scripts/setup.sh build-ci-fuzz --with-tests --preset=ci-fuzz
  while IFS= read -r fuzzer; do
    name=$(basename "$fuzzer")
    corpus=$(find tests -type d -name "corpus_${name#fuzz_}" | head -n 1)
    work=$(mktemp -d)
    [[ -n $corpus ]] && cp -r "$corpus"/. "$work"/
    echo "fuzzing $name for ${TQ_FUZZ_SECONDS:-30} s"
    "$fuzzer" -max_total_time="${TQ_FUZZ_SECONDS:-30}" -rss_limit_mb=2048 -timeout=10 "$work" 2>&1 | tail -n 3
    rm -rf "$work"
  done < <(find build-ci-fuzz -type f -name 'fuzz_*' -perm -u+x)
fi
