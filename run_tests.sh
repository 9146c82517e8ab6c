#!/usr/bin/env bash
# Builds the test tree with AddressSanitizer and UBSan and runs every unit
# test and end-to-end case through ctest.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

install_missing_packages
# Folders include only the layers below them (README, Layout).
python3 scripts/check_layers.py
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENDREL_SANITIZE=ON -DZENDREL_TEST_HOOKS=ON
cmake --build build-test -j "$(build_jobs)"
ctest --test-dir build-test -j "$(build_jobs)" --timeout 600 --output-on-failure
