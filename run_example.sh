#!/usr/bin/env bash
# Builds Zendrel in Release and runs a bundled example run directory:
#   ./run_example.sh [example-name]       (default: basic)
# The results are left in results/<example-name>/.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

example="${1:-basic}"
if [ ! -d "examples/$example" ]; then
  echo "no example named $example in examples/" >&2
  exit 2
fi

install_missing_packages
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENDREL_TESTS=OFF -DZENDREL_BENCH=OFF
cmake --build build -j "$(build_jobs)" --target zendrel

results="results/$example"
rm -rf "$results"
mkdir -p results
cp -r "examples/$example" "$results"

status=0
build/src/zendrel -d "$results/" || status=$?
echo "results in $results/"
echo "zendrel exit status $status"
exit "$status"
