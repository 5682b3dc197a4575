#!/usr/bin/env bash
# Builds the window-free test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs it. Any sanitizer report fails the run.
#
#   scripts/test-sanitize.sh [ctest arguments...]
#
# Environment: SANITIZE_BUILD (build folder, default build-asan),
# JOBS (parallel build and test jobs, default: number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SANITIZE_BUILD:-build-asan}
jobs=${JOBS:-$(nproc)}

# Light optimisation and line tables only: a quicker build whose reports
# still name files and lines; assertions stay on.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DBRINDLE_SANITIZE=ON -DBRINDLE_GUI=OFF -DBRINDLE_BENCH=OFF
cmake --build "$build" -j"$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:check_initialization_order=1:detect_invalid_pointer_pairs=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest --output-on-failure -j"$jobs" --timeout 600 "$@"
