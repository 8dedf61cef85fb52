#!/usr/bin/env bash
# Sets up, builds and runs every test. With --ci (what CI runs) the build
# treats warnings as errors, the code must be laid out as clang-format says
# and clang-tidy must find nothing, the Debian package is built and checked
# with lintian, the tests run a second time in an AddressSanitizer +
# UndefinedBehaviorSanitizer build, and each fuzz target runs for a while.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/tmpdir.sh
ci=0
[[ ${1:-} == --ci ]] && ci=1
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}

run_tests() {  # BUILD_DIR
  ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 300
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
  run-clang-tidy-14 -j "$jobs" -p build -quiet "$PWD/(app|screen|store|report|platform|tools|tests|bench)/" \
    > build/clang-tidy.log 2>&1 || { grep -E 'error:|warning:' build/clang-tidy.log >&2; exit 1; }
  echo "clang-tidy: no findings"

  # The Debian package builds (a release build, warnings as errors), passes
  # lintian without an error, installs with apt and runs on the sample that
  # its --help names.
  scripts/package.sh -DTQ_WERROR=ON
  deb=$(ls "$PWD"/build-deb/talequarry_*.deb | head -n 1)
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$deb" >/dev/null
  talequarry --version
  talequarry-data --version
  sample=$(talequarry --help | grep -oE '/[^ ]*/sample\.txt')
  [[ $sample == /usr/share/talequarry/sample.txt ]] || { echo "--help names '$sample'" >&2; exit 1; }
  sample_dir=$(mktemp -d)
  talequarry-data load "$sample" "$sample_dir"
  talequarry-data check "$sample_dir"
  rm -rf "$sample_dir"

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
