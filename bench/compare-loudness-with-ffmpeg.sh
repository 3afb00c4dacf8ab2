#!/usr/bin/env bash
# kelvane-render's loudness meter against ffmpeg's ebur128 filter on the EBU Tech 3341 and 3342
# test signals that can be described by their content (1 kHz tone sequences and inter-sample
# peaks), in stereo and mono. The signals are made with sox; kelvane-render measures them as its
# input with the chain switched off. Prints a Markdown table.
#
#   bench/compare-loudness-with-ffmpeg.sh [build-folder]     # default: KELVANE_BUILD_DIR or build/
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-${KELVANE_BUILD_DIR:-$root/build}}")"
render="$build/tools/kelvane-render"

[ -x "$render" ] || { echo "No $render: build kelvane-render first." >&2; exit 2; }

missing=()
for tool in sox ffmpeg python3; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done

if [ ${#missing[@]} -gt 0 ]; then
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
rate=48000

# A 1 kHz tone of the given length (s) and level (dBFS, per channel).
tone() { sox -n -r "$rate" -b 24 -c "$3" "$4" synth "$1" sine 1000 vol "$2"dB; }

# Segments "seconds:level ..." of a 1 kHz tone, one after another.
sequence() {
    local channels="$1" out="$2" parts=() k=0
    shift 2
    for segment in "$@"; do
        tone "${segment%%:*}" "${segment##*:}" "$channels" "$scratch/part$k.wav"
        parts+=("$scratch/part$k.wav")
        k=$((k + 1))
    done
    sox "${parts[@]}" "$out"
    rm -f "${parts[@]}"
}

# A sine at a fraction of the rate with a phase (in % of a cycle) whose true peak is the given
# level: its samples never reach the peak between them. It fades in and out over a second, since
# an abrupt start rings above the sine's own peak in any band-limited reconstruction.
peaks() { sox -n -r "$rate" -b 24 -c "$4" "$5" synth 10 sine "$1" 0 "$2" vol "$3"dB fade h 1 10 1; }

ffmpeg_reading() {
    ffmpeg -hide_banner -nostats -i "$1" -af ebur128=peak=true -f null - 2>&1 | python3 -c '
import re, sys
text = sys.stdin.read().split("Summary:")[-1]
def pick(name):
    m = re.search(name + r":\s+(-?[0-9.]+|-inf)", text)
    return m.group(1) if m else "?"
print(pick("I"), pick("LRA"), pick("Peak"))'
}

kelvane_reading() {
    "$render" "$1" "$scratch/out.wav" --set Power=Off --report-json "$scratch/report.json" -q >/dev/null 2>&1 || true
    python3 -c '
import json, sys
f = json.load(open(sys.argv[1]))["files"][0]
a = f["inputAnalysis"]
def show(v): return "-inf" if v is None else "%.2f" % v
extra = a.get("reconstructedPeakDbtp")
print(show(a["integratedLufs"]), show(a["loudnessRangeLu"]), show(a["truePeakDbtp"]), "" if extra is None and "reconstructedPeakDbtp" not in a else show(extra))' "$scratch/report.json"
}

echo "| Signal | Ch | Expected | kelvane-render I / LRA / TP | ffmpeg I / LRA / TP |"
echo "|---|---|---|---|---|"

run_case() {
    local name="$1" expected="$2" channels="$3" file="$4"
    read -r kI kLRA kTP kRec < <(kelvane_reading "$file")
    read -r fI fLRA fTP < <(ffmpeg_reading "$file")
    local tp="$kTP"
    [ -n "${kRec:-}" ] && tp="$kTP (reconstructed $kRec)"
    echo "| $name | $channels | $expected | $kI / $kLRA / $tp | $fI / $fLRA / $fTP |"
}

for channels in 2 1; do
    # Tech 3341 cases 1 to 5 (minimum requirements); a mono file reads 3.01 LU lower.
    offset=0
    [ "$channels" = 1 ] && offset=-3.01
    expect() { python3 -c "print('%.2f LUFS' % ($1 + $offset))"; }

    tone 20 -23 "$channels" "$scratch/t1.wav";                        run_case "3341-1: 1 kHz, -23 dBFS, 20 s" "$(expect -23)" "$channels" "$scratch/t1.wav"
    tone 20 -33 "$channels" "$scratch/t2.wav";                        run_case "3341-2: 1 kHz, -33 dBFS, 20 s" "$(expect -33)" "$channels" "$scratch/t2.wav"
    sequence "$channels" "$scratch/t3.wav" 10:-36 60:-23 10:-36;       run_case "3341-3: -36/-23/-36 dBFS, 10/60/10 s" "$(expect -23)" "$channels" "$scratch/t3.wav"
    sequence "$channels" "$scratch/t4.wav" 10:-72 10:-36 60:-23 10:-36 10:-72; run_case "3341-4: -72/-36/-23/-36/-72 dBFS" "$(expect -23)" "$channels" "$scratch/t4.wav"
    sequence "$channels" "$scratch/t5.wav" 20:-26 20.1:-20 20:-26;     run_case "3341-5: -26/-20/-26 dBFS, 20/20.1/20 s" "$(expect -23)" "$channels" "$scratch/t5.wav"

    # Tech 3342 cases 1 to 4: loudness range.
    sequence "$channels" "$scratch/r1.wav" 20:-20 20:-30;              run_case "3342-1: -20/-30 dBFS" "10 LU" "$channels" "$scratch/r1.wav"
    sequence "$channels" "$scratch/r2.wav" 20:-20 20:-15;              run_case "3342-2: -20/-15 dBFS" "5 LU" "$channels" "$scratch/r2.wav"
    sequence "$channels" "$scratch/r3.wav" 20:-40 20:-20;              run_case "3342-3: -40/-20 dBFS" "20 LU" "$channels" "$scratch/r3.wav"
    sequence "$channels" "$scratch/r4.wav" 20:-50 20:-35 20:-20 20:-35 20:-50; run_case "3342-4: -50/-35/-20/-35/-50 dBFS" "15 LU" "$channels" "$scratch/r4.wav"

    # Inter-sample peaks: the true peak lies between the samples.
    peaks 12000 12.5 -6 "$channels" "$scratch/p1.wav";                 run_case "fs/4 sine at 45 degrees" "-6.00 dBTP (samples -9.03)" "$channels" "$scratch/p1.wav"
    peaks 8000 16.6667 -6 "$channels" "$scratch/p2.wav";               run_case "fs/6 sine at 60 degrees" "-6.00 dBTP" "$channels" "$scratch/p2.wav"
    peaks 6000 18.75 -6 "$channels" "$scratch/p3.wav";                 run_case "fs/8 sine at 67.5 degrees" "-6.00 dBTP" "$channels" "$scratch/p3.wav"
    peaks 20000 10 0 "$channels" "$scratch/p4.wav";                    run_case "20 kHz sine at 36 degrees" "0.00 dBTP" "$channels" "$scratch/p4.wav"
done
