#!/usr/bin/env bash
# The main job: installs what the build needs, builds Kelvane in Release, installs it for this
# user without root (the VST3 into ~/.vst3, the LV2 into ~/.lv2, where hosts look; the application,
# kelvane-render, the desktop entry, manual pages and manual under ~/.local), shows what a host
# sees of the plug-ins, and masters a generated demo piece with kelvane-render to -14 LUFS at
# -1 dBTP.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KELVANE_BUILD_DIR:-$root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

"$root/scripts/install-dependencies.sh" build

prefix="$HOME/.local"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
      -DKELVANE_BUILD_TESTS=OFF -DKELVANE_BUILD_BENCHMARKS=OFF \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DKELVANE_VST3_INSTALL_DIR="$HOME/.vst3" -DKELVANE_LV2_INSTALL_DIR="$HOME/.lv2"
cmake --build "$build" --parallel "$jobs" --target Kelvane_VST3 Kelvane_LV2 Kelvane_Standalone kelvane-plugininfo \
      kelvane-render kelvane_artwork_images kelvane_manual_pages kelvane_changelog

rm -rf "$HOME/.vst3/Kelvane.vst3" "$HOME/.lv2/Kelvane.lv2"
cmake --install "$build" --strip > "$build/install_manifest.log"

echo
echo "Installed for $(id -un):"
echo "  VST3 plug-in            $HOME/.vst3/Kelvane.vst3"
echo "  LV2 plug-in             $HOME/.lv2/Kelvane.lv2"
echo "  application             $prefix/bin/kelvane (in the desktop menu as Kelvane, under Audio)"
echo "  command-line renderer   $prefix/bin/kelvane-render (man kelvane-render)"
echo "  manual                  $prefix/share/doc/kelvane/manual.md"
echo "Start the application from the desktop menu, or in a shell with"
echo "  $prefix/bin/kelvane"
case ":$PATH:" in
    *":$prefix/bin:"*) ;;
    *) echo "($prefix/bin is not on this shell's PATH yet; Debian adds it at the next login.)" ;;
esac
echo "For all users, as root: cmake --install $build --prefix /usr/local, or the Debian package:"
echo "  (cd $build && cpack -G DEB) && apt install $build/kelvane_$(cat "$root/VERSION")_amd64.deb"
echo
echo "What a host sees:"
"$build/tools/kelvane-plugininfo"

# A short stereo test piece that kelvane-render synthesises itself, mastered with "Eisbock" to a
# streaming platform's loudness, -14 LUFS, with the true peak held at -1 dBTP.
demo="$build/demo"
mkdir -p "$demo"
"$build/tools/kelvane-render" --make-demo "$demo/kelvane-demo.wav" --quiet

echo
echo "Demo master (kelvane-render, factory program \"Eisbock\", -14 LUFS, true peak at most -1 dBTP):"
"$build/tools/kelvane-render" "$demo/kelvane-demo.wav" "$demo/kelvane-demo-master.wav" --program Eisbock \
      --target-lufs -14 --max-true-peak -1 --report-json "$demo/kelvane-demo-master.json"

# Both true-peak readings of the master: BS.1770's 4x interpolation, the standard figure, and the
# near-ideal reconstruction that the limit holds to (the output's come second in the report).
reading() { grep -o "\"$1\": [-0-9.]*" "$demo/kelvane-demo-master.json" | sed -n 2p | awk '{ print $2 }'; }
echo "Master: $(reading integratedLufs) LUFS; true peak $(reading truePeakDbtp) dBTP (BS.1770, 4x)," \
     "$(reading reconstructedPeakDbtp) dBTP reconstructed (16x)"
echo "Master: $demo/kelvane-demo-master.wav, report as JSON: $demo/kelvane-demo-master.json"
