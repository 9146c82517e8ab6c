#!/usr/bin/env bash
# Runs the multi-threaded tests against a ThreadSanitizer build.
#
#   scripts/race_check.sh [CTEST_REGEX]
#
# GCC's OpenMP runtime is not instrumented, so a ThreadSanitizer build with it
# reports the runtime's own hand-offs as races. This tree is built with clang
# and the LLVM OpenMP runtime, whose tool library (archer) tells the sanitizer
# about every OpenMP barrier, lock and task. Not part of run_tests.sh: the
# instrumented tree takes some minutes to build and its runs are slow.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
ZENDREL_PACKAGES="clang libomp-dev $ZENDREL_PACKAGES"
install_missing_packages

regex="${1:-Thread|MagnetRun|ManyThreads}"
archer="$(ls /usr/lib/llvm-*/lib/libarcher.so 2>/dev/null | sort -V | tail -1)"
if [ -z "$archer" ]; then
  echo "race_check.sh: no libarcher.so of the LLVM OpenMP runtime found" >&2
  exit 1
fi

CC=clang CXX=clang++ cmake -S . -B build-race -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZENDREL_SANITIZE_THREAD=ON -DZENDREL_BENCH=OFF -DZENDREL_TEST_HOOKS=ON
cmake --build build-race -j "$(build_jobs)"

export OMP_TOOL_LIBRARIES="$archer"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ignore_noninstrumented_modules=1"
# The wait-policy test reads what GCC's runtime prints of its settings.
ctest --test-dir build-race -R "$regex" -E "ThreadWait" -j "$(build_jobs)" --output-on-failure
