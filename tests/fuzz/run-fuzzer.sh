#!/usr/bin/env bash
# Runs a libFuzzer program for a bounded time on a working copy of its seed corpus, and prints how
# many inputs it ran and how large the corpus grew. Any finding (a crash, a sanitizer report, a
# leak, an input slower than the timeout) ends the run with a non-zero status and leaves the input
# in WORKDIR/artifacts.
#   run-fuzzer.sh FUZZER SEEDS WORKDIR [SECONDS] [MAX_LEN]
set -euo pipefail
fuzzer="$1" seeds="$2" work="$3" seconds="${4:-30}" max_len="${5:-65536}"

rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
cp "$seeds"/* "$work/corpus/"
echo "seed corpus: $(ls "$work/corpus" | wc -l) files"

"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len="$max_len" \
          -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus"

echo "corpus after the run: $(ls "$work/corpus" | wc -l) files"
