#!/usr/bin/env bash
# Builds the test tree with AddressSanitizer and UBSan and runs every unit
# test and end-to-end case through ctest; then builds every target, the
# benchmarks among them, in Release, where the optimizer's warnings (format
# truncation, overflows seen only after inlining) fail the build as they
# would for a user.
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

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build-release -j "$(build_jobs)"
