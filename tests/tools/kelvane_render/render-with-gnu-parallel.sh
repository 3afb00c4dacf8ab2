#!/usr/bin/env bash
# The catalogue command line the README gives for spreading files over several machines with GNU
# parallel, run here on this machine alone (-S 2/: is two jobs on the local host): the masters
# must be byte for byte those of one kelvane-render run per file, one after another.
#
#   render-with-gnu-parallel.sh path/to/kelvane-render
set -euo pipefail

render="$(realpath "$1")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

mkdir album one-by-one
"$render" --make-demo album/first.wav -q
cp album/first.wav album/second.wav
cp album/first.wav album/third.wav

for file in album/*.wav; do
    "$render" "$file" "one-by-one/$(basename "$file")" --program Eisbock -q 2>/dev/null
done

# Without remote logins GNU parallel says that it ignores the file transfers; that is expected.
PATH="$(dirname "$render"):$PATH" parallel --will-cite --halt now,fail=1 -S 2/: \
    --transferfile {} --return masters/{/} --cleanup \
    'mkdir -p masters && kelvane-render {} masters/{/} --program Eisbock -q' ::: album/*.wav 2>/dev/null

for file in one-by-one/*.wav; do
    cmp "$file" "masters/$(basename "$file")"
done

echo "GNU parallel's masters equal one-by-one renders: $(ls masters | tr '\n' ' ')"
