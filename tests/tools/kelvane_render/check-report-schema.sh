#!/usr/bin/env bash
# kelvane-render's JSON report against its documented schema (docs/report-schema.json), checked by
# Debian's python3-jsonschema, for a run that gives every kind of file outcome: rendered, target
# missed, failed, kept; stereo and mono.
#
#   check-report-schema.sh path/to/kelvane-render path/to/report-schema.json
set -euo pipefail

render="$(realpath "$1")"
schema="$(realpath "$2")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

mkdir out
"$render" --make-demo demo.wav -q
"$render" demo.wav mono.wav --set Power=Off -q 2>/dev/null      # a copy to make mono from below
/usr/bin/python3 - <<'PY'
import wave
with wave.open("mono.wav", "rb") as stereo, wave.open("mono-in.wav", "wb") as mono:
    frames = stereo.readframes(stereo.getnframes())
    width = stereo.getsampwidth()
    mono.setnchannels(1); mono.setsampwidth(width); mono.setframerate(stereo.getframerate())
    mono.writeframes(b"".join(frames[i:i + width] for i in range(0, len(frames), 2 * width)))
PY
cp demo.wav kept.wav
echo "an earlier master" > out/kept.wav

# A loudness target the demo cannot reach under a -20 dB ceiling with the limiter's drive alone
# may be met by a later version; either way the report must follow the schema.
set +e
"$render" demo.wav mono-in.wav missing.wav kept.wav --out-dir out --no-overwrite --target-lufs -9 \
    --set LCeil=-20 --report-json report.json -q 2>/dev/null
status=$?
set -e

if [ "$status" -ne 1 ]; then
    echo "expected exit status 1 (a file failed), got $status" >&2
    exit 1
fi

/usr/bin/python3 - "$schema" report.json <<'PY'
import json, sys
import jsonschema

schema = json.load(open(sys.argv[1]))
jsonschema.Draft202012Validator.check_schema(schema)
report = json.load(open(sys.argv[2]))
jsonschema.validate(report, schema)

statuses = {f["input"].rsplit("/", 1)[-1]: f["status"] for f in report["files"]}
assert statuses["missing.wav"] == "failed", statuses
assert statuses["kept.wav"] == "kept", statuses
assert statuses["demo.wav"] in ("rendered", "targetMissed"), statuses
assert next(f for f in report["files"] if f["input"].endswith("mono-in.wav"))["monoLoudness"] == "single"
assert next(f for f in report["files"] if f["input"].endswith("missing.wav"))["error"]["code"] == "input"
print("report follows docs/report-schema.json:", statuses)
PY
