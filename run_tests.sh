#!/usr/bin/env bash
# Builds the test tree with AddressSanitizer and UBSan and runs every unit
# test and end-to-end case through ctest; then builds the program and the
# benchmarks in Release. Warnings that only the optimizer finds (format
# truncation, overflows seen after inlining) fail either build, as they
# would fail a user's: the Release build sees them in the program and the
# benchmarks, the test tree in the test sources, which it compiles optimized.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

install_missing_packages
# Folders include only the layers below them (README, Layout).
python3 scripts/check_layers.py

# The Release tree needs nothing of the test tree, so it builds beside it
# at the lowest priority: it takes a processor only when the test tree's
# build or its tests leave one idle (a link that waits for the library, a
# test waiting on its files or on the program it started, the last long
# tests finishing alone), and the whole machine once the tests are done.
# Its output follows the tests'; a test failure still waits for it, so
# that one run reports both.
mkdir -p build-release
release_log=build-release/build-release.log
(cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENDREL_TESTS=OFF &&
   nice -n 19 cmake --build build-release -j "$(build_jobs)") > "$release_log" 2>&1 &
release_build=$!

tests_status=0
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENDREL_SANITIZE=ON \
      -DZENDREL_TEST_HOOKS=ON -DZENDREL_BENCH=OFF &&
  cmake --build build-test -j "$(build_jobs)" &&
  ctest --test-dir build-test -j "$(build_jobs)" --timeout 600 --output-on-failure ||
  tests_status=$?

release_status=0
wait "$release_build" || release_status=$?
echo "---- Release build (program and benchmarks)"
cat "$release_log"
if [ "$tests_status" -ne 0 ] || [ "$release_status" -ne 0 ]; then
  echo "run_tests.sh: test tree status $tests_status, Release build status $release_status"
  exit 1
fi
