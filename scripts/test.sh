#!/usr/bin/env bash
# Installs what the tests need, builds everything (plug-ins, tests, benchmarks) with warnings as
# errors, builds the state fuzzer with clang and the thread tests with clang's ThreadSanitizer, and
# runs every test under a virtual X server (a bounded fuzzing run and the thread tests among them).
# The test runner's summary is the last line.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KELVANE_BUILD_DIR:-$root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

"$root/scripts/install-dependencies.sh" test

fuzz="$build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -DCMAKE_BUILD_TYPE=Release -DKELVANE_FUZZING=ON
cmake --build "$fuzz" --parallel "$jobs" --target kelvane_state_fuzzer

tsan="$build-tsan"
CC=clang CXX=clang++ cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=Release -DKELVANE_THREAD_SANITIZER=ON
cmake --build "$tsan" --parallel "$jobs" --target kelvane_thread_tests

# The install folders are reset to the system layout, which the package test checks, in case
# the main job configured this folder for a user install.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX=/usr/local -DKELVANE_VST3_INSTALL_DIR=lib/vst3 -DKELVANE_LV2_INSTALL_DIR=lib/lv2 \
      -DKELVANE_BUILD_TESTS=ON -DKELVANE_BUILD_BENCHMARKS=ON -DKELVANE_WARNINGS_AS_ERRORS=ON \
      -DKELVANE_STATE_FUZZER="$fuzz/tests/fuzz/kelvane_state_fuzzer" \
      -DKELVANE_THREAD_TESTS="$tsan/tests/tsan/kelvane_thread_tests"
cmake --build "$build" --parallel "$jobs"

log="$build/ctest.log"
set +e
xvfb-run -a ctest --test-dir "$build" --output-on-failure --parallel "$jobs" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e

echo
grep -E "tests passed|tests failed" "$log" | tail -n 1 || echo "no test summary found"
exit "$status"
