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
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENDREL_SANITIZE=ON \
      -DZENDREL_TEST_HOOKS=ON -DZENDREL_BENCH=OFF
cmake --build build-test -j "$(build_jobs)"
ctest --test-dir build-test -j "$(build_jobs)" --timeout 600 --output-on-failure

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENDREL_TESTS=OFF
cmake --build build-release -j "$(build_jobs)"
