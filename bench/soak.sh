#!/usr/bin/env bash
# The soak run: music at 192 kHz through the chain in FIR mode for an hour (or the seconds given),
# in blocks of 64 samples at the pace of real time, every parameter automated before every block.
# Fails if an output sample is not finite, blocks of steady automation go over five times their
# median (once the chain is warm) more often than the machine's own outliers explain, or the
# process's memory grows. Builds bench/SoakRun.cpp
# first, in the build tree (KELVANE_BUILD_DIR, else build/, configured with the benchmarks, as the
# test command leaves it).
#
#   bench/soak.sh [SECONDS] [--unpaced] [--report-every SECONDS]     # default: 3600 s
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KELVANE_BUILD_DIR:-$root/build}"
seconds="${1:-3600}"
shift || true

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANE_BUILD_BENCHMARKS=ON
fi

cmake --build "$build" --parallel 2 --target kelvane_soak
exec "$build/bench/kelvane_soak" "$seconds" "$@"
