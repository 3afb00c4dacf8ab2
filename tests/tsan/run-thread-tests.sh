#!/usr/bin/env bash
# Runs tests of the ThreadSanitizer build: any report of ThreadSanitizer, any object JUCE's leak
# detector finds alive at exit, or a failing test makes the run fail. The display must be an X
# server (the test command runs everything under xvfb-run).
#
#   run-thread-tests.sh BINARY GTEST_FILTER [--check-leak-detection]
#
# With --check-leak-detection a test that leaks on purpose runs first, to see that a leak
# really fails a run.
set -uo pipefail

binary="$1" filter="$2" check="${3:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# halt_on_error: the first report ends the process with exitcode, so no report can go unnoticed.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 history_size=4 suppressions=$here/suppressions.txt ${TSAN_OPTIONS:-}"

# Release builds log JUCE's assertions (JUCE_LOG_ASSERTIONS); the leak detector's is this one.
leak_pattern='JUCE Assertion failure in juce_LeakedObjectDetector'

if [ "$check" = "--check-leak-detection" ]; then
    output="$("$binary" --gtest_also_run_disabled_tests --gtest_filter='LeakCheck.*' 2>&1)"

    if ! grep -q "$leak_pattern" <<< "$output"; then
        echo "$output"
        echo "FAILED: an object leaked on purpose was not reported; leaks would go unnoticed." >&2
        exit 1
    fi

    echo "A leak made on purpose is reported: leak detection works."
fi

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
"$binary" --gtest_filter="$filter" > "$log" 2>&1
status=$?

# JUCE's assertions (a host's out-of-range values reaching JUCE's editor attachments, for one)
# are summed up below rather than shown one by one.
grep -v 'JUCE Assertion failure' "$log"

if grep -q 'JUCE Assertion failure' "$log"; then
    echo "Note: JUCE logged assertions (count, place):"
    grep -o 'JUCE Assertion failure in .*' "$log" | sort | uniq -c
fi

if grep -q "ThreadSanitizer" "$log"; then
    echo "FAILED: ThreadSanitizer reported a problem (exit status $status)." >&2
    exit 1
fi

if grep -q "$leak_pattern" "$log"; then
    echo "FAILED: JUCE's leak detector found objects alive at exit." >&2
    exit 1
fi

exit "$status"
