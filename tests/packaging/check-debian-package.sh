#!/usr/bin/env bash
# Builds the Debian package with CPack, unpacks it into a scratch root as dpkg would install it,
# checks that every file is where Linux hosts and users look, loads the unpacked VST3 and LV2
# through the plug-in host, and runs lintian on the package (no error allowed).
#
#   check-debian-package.sh BUILD_FOLDER KELVANE_PLUGININFO
set -euo pipefail

build="$(realpath "$1")"
plugininfo="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

version="$(cat "$(dirname "${BASH_SOURCE[0]}")/../../VERSION")"
package="$scratch/kelvane_${version}_amd64.deb"

( cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 ) \
    || { cat "$scratch/cpack.log"; echo "cpack failed"; exit 1; }
[ -f "$package" ] || { ls "$scratch"; echo "no $package"; exit 1; }

root="$scratch/root"
dpkg-deb -x "$package" "$root"
echo "Files in the package:"
( cd "$root" && find . -type f -o -type l | sort | sed 's|^\./|/|' )

expected=(
    usr/bin/kelvane
    usr/bin/kelvane-render
    usr/lib/vst3/Kelvane.vst3/Contents/x86_64-linux/Kelvane.so
    usr/lib/lv2/Kelvane.lv2/manifest.ttl
    usr/lib/lv2/Kelvane.lv2/dsp.ttl
    usr/lib/lv2/Kelvane.lv2/libKelvane.so
    usr/share/applications/com.oskvaraudio.Kelvane.desktop
    usr/share/metainfo/com.oskvaraudio.Kelvane.metainfo.xml
    usr/share/icons/hicolor/48x48/apps/com.oskvaraudio.Kelvane.png
    usr/share/icons/hicolor/256x256/apps/com.oskvaraudio.Kelvane.png
    usr/share/man/man1/kelvane-render.1.gz
    usr/share/man/man1/kelvane.1.gz
    usr/share/doc/kelvane/copyright
    usr/share/doc/kelvane/changelog.gz
    usr/share/doc/kelvane/manual.md
    usr/share/doc/kelvane/images/editor.png
    usr/share/doc/kelvane/source-sans-pro-LICENSE.md
)

status=0
for file in "${expected[@]}"; do
    if [ ! -e "$root/$file" ]; then
        echo "missing: /$file"
        status=1
    fi
done

# The package states what it needs: the shared libraries its binaries link.
depends="$(dpkg-deb -f "$package" Depends)"
echo "Depends: $depends"
for library in libc6 libfftw3 libsoxr libflac; do
    grep -q "$library" <<<"$depends" || { echo "Depends lacks $library"; status=1; }
done

# The manual page is the tool's own help: every option of --help appears in it.
man_text="$(zcat "$root/usr/share/man/man1/kelvane-render.1.gz")"
for option in $("$root/usr/bin/kelvane-render" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "${option//-/\\\\-}" <<<"$man_text" || grep -q -- "$option" <<<"$man_text" \
        || { echo "the manual page lacks $option"; status=1; }
done

# A host finds and loads the installed plug-ins.
"$plugininfo" --vst3 "$root/usr/lib/vst3/Kelvane.vst3" --lv2 "$root/usr/lib/lv2" || status=1

# lintian: errors fail the check; its warnings are printed for whoever reads the log.
echo "lintian:"
lintian_output="$(lintian --allow-root --tag-display-limit 0 "$package" 2>&1 || true)"
echo "$lintian_output"
if grep -q '^E:' <<<"$lintian_output"; then
    echo "lintian reports errors"
    status=1
fi

exit "$status"
