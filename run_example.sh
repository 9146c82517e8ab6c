#!/usr/bin/env bash
# Builds Zendrel in Release and runs bundled examples:
#   ./run_example.sh            runs examples/basic
#   ./run_example.sh NAME       runs examples/NAME
#   ./run_example.sh --all      runs every example, one line each
# Each run is left in results/NAME/, its post files converted for ParaView
# (results/NAME/post.pvd). A line per example gives the exit status, the
# headline result against the value in the example's README.md and the wall
# time; the exit status is 0 when every run ended with 0 and matched its README.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

if [ "$#" -gt 1 ]; then
  echo "usage: ./run_example.sh [NAME | --all]" >&2
  exit 2
fi
example="${1:-basic}"
if [ "$example" != "--all" ] && [ ! -f "examples/$example/README.md" ]; then
  echo "no example named $example in examples/" >&2
  exit 2
fi

install_missing_packages
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENDREL_TESTS=OFF -DZENDREL_BENCH=OFF
cmake --build build -j "$(build_jobs)" --target zendrel

status=0
python3 scripts/examples.py build/src/zendrel results "$example" || status=$?
if [ "$example" != "--all" ]; then
  echo "results in results/$example/ (open results/$example/post.pvd in ParaView)"
fi
exit "$status"
