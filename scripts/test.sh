#!/usr/bin/env bash
# Installs what the tests need, builds everything (plug-ins, tests, benchmarks) with warnings as
# errors, builds the in-process tests and the fuzzers once more with clang's AddressSanitizer and
# UndefinedBehaviorSanitizer and the thread tests with clang's ThreadSanitizer, and runs every
# test under a virtual X server: the normal build's first (the thread tests among them), then the
# sanitized build's (bounded fuzzing runs among them). Both test runners' summaries come at the
# end, and the last line adds them up.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KELVANE_BUILD_DIR:-$root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

"$root/scripts/install-dependencies.sh" test

# The sanitized tree: the suites that load no built plug-in binary, and the fuzzers.
sanitized="$build-asan"
CC=clang CXX=clang++ cmake -S "$root" -B "$sanitized" -DCMAKE_BUILD_TYPE=Release -DKELVANE_SANITIZE=ON
cmake --build "$sanitized" --parallel "$jobs" --target kelvane_sanitized_checks

# The thread stress and editor lifetime tests, run by the normal build's test runner.
tsan="$build-tsan"
CC=clang CXX=clang++ cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=Release -DKELVANE_THREAD_SANITIZER=ON
cmake --build "$tsan" --parallel "$jobs" --target kelvane_thread_tests

# The install folders are reset to the system layout, which the package test checks, in case
# the main job configured this folder for a user install.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX=/usr/local -DKELVANE_VST3_INSTALL_DIR=lib/vst3 -DKELVANE_LV2_INSTALL_DIR=lib/lv2 \
      -DKELVANE_BUILD_TESTS=ON -DKELVANE_BUILD_BENCHMARKS=ON -DKELVANE_WARNINGS_AS_ERRORS=ON \
      -DKELVANE_THREAD_TESTS="$tsan/tests/tsan/kelvane_thread_tests"
cmake --build "$build" --parallel "$jobs"

log="$build/ctest.log"
sanitized_log="$sanitized/ctest.log"
set +e
xvfb-run -a ctest --test-dir "$build" --output-on-failure --parallel "$jobs" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}

# Any report stops the program with an abort, which fails its test: an address error or a leak
# (AddressSanitizer), undefined behaviour (UndefinedBehaviorSanitizer).
(
    export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
    export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
    xvfb-run -a ctest --test-dir "$sanitized" --output-on-failure --parallel "$jobs"
) 2>&1 | tee "$sanitized_log"
sanitized_status=${PIPESTATUS[0]}
set -e

# "100% tests passed, 0 tests failed out of 521" from each runner, then the two together.
summary() { grep -E "tests passed|tests failed" "$1" | tail -n 1; }
echo
echo "Normal build:    $(summary "$log" || echo "no test summary found")"
echo "Sanitized build: $(summary "$sanitized_log" || echo "no test summary found")"

passed=0 failed=0
for file in "$log" "$sanitized_log"; do
    if line="$(summary "$file")"; then
        read -r failing total < <(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1 \2/' <<< "$line")
        passed=$((passed + total - failing))
        failed=$((failed + failing))
    else
        failed=$((failed + 1))
    fi
done
echo "Total: $passed passed, $failed failed"

if [ "$status" -ne 0 ]; then exit "$status"; fi
exit "$sanitized_status"
