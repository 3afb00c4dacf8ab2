#!/usr/bin/env bash
# What a real DAW shows of the built plug-ins: Debian's Ardour, headless (ardour7-lua on its Dummy
# audio backend), inserts the LV2 and the VST3, and scripts/daw-check.lua checks the values it
# shows after insertion and after loading a factory preset, a linked band's partner and the
# gain-reduction meters on a square wave. Installs Ardour when it is missing (as root or through
# sudo). Everything happens in a scratch home folder; the user's plug-ins and settings are untouched.
#
#   scripts/daw-check.sh [build-folder]     # default: KELVANE_BUILD_DIR or build/
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-${KELVANE_BUILD_DIR:-$root/build}}")"
artefacts="$build/Kelvane_artefacts/Release"

for bundle in "$artefacts/LV2/Kelvane.lv2" "$artefacts/VST3/Kelvane.vst3"; do
    if [ ! -d "$bundle" ]; then
        echo "No $bundle: build the plug-ins first." >&2
        exit 2
    fi
done

if ! command -v ardour7-lua >/dev/null 2>&1; then
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends ardour >/dev/null
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME LV2_PATH
mkdir -p "$HOME/.lv2" "$HOME/.vst3"
cp -R "$artefacts/LV2/Kelvane.lv2" "$HOME/.lv2/"
cp -R "$artefacts/VST3/Kelvane.vst3" "$HOME/.vst3/"

# Ardour knows VST3 plug-ins from the cache its scanner writes; a cache that is not newer than the
# module counts as stale.
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q "$HOME/.vst3/Kelvane.vst3"
sleep 1
touch "$HOME"/.cache/ardour7/vst/*.v3i

export KELVANE_DAW_SESSION="$scratch/session"
set +e
output="$(cd "$scratch" && timeout 300 ardour7-lua "$root/scripts/daw-check.lua" 2>&1)"
status=$?
set -e

echo "Ardour $(ardour7-lua --version 2>/dev/null | head -n 1 | grep -o '[0-9][0-9.]*' | head -n 1), headless, Dummy backend:"
grep -E '^(ok|FAIL|failed)' <<< "$output" || echo "$output"

if [ "$status" -ne 0 ] || ! grep -q '^failed: 0$' <<< "$output"; then
    echo "$output" | tail -n 20 >&2
    exit 1
fi
