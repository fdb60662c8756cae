#!/bin/sh
# Builds the Debian package from an already built tree and checks what it would install and depend on.
# Usage: tst_package.sh BUILD_DIR CPACK
set -eu
build=$1
cpack=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack could not build the package"
    exit 1
fi

set -- "$work"/velmora_1.0.0.0_*.deb
[ -f "$1" ] || { ls "$work"; echo "FAIL: no velmora_1.0.0.0_<arch>.deb"; exit 1; }
deb=$1
dpkg-deb -c "$deb" | awk '{ print $6 }' >"$work/files"

failed=0
for path in \
    ./usr/bin/velmora \
    ./usr/bin/velmora-cli \
    ./usr/share/applications/velmora.desktop \
    ./usr/share/metainfo/io.velmora.Velmora.metainfo.xml \
    ./usr/share/icons/hicolor/16x16/apps/velmora.png \
    ./usr/share/icons/hicolor/32x32/apps/velmora.png \
    ./usr/share/icons/hicolor/48x48/apps/velmora.png \
    ./usr/share/icons/hicolor/64x64/apps/velmora.png \
    ./usr/share/icons/hicolor/128x128/apps/velmora.png \
    ./usr/share/icons/hicolor/256x256/apps/velmora.png \
    ./usr/share/icons/hicolor/scalable/apps/velmora.svg \
    ./usr/share/doc/velmora/README.md \
    ./usr/share/doc/velmora/LICENSE.zengin-code; do
    grep -qxF "$path" "$work/files" || { echo "FAIL: package lacks $path"; failed=1; }
done

# The two programs must be executable in the package, not just present.
for prog in velmora velmora-cli; do
    dpkg-deb -c "$deb" | awk -v p="./usr/bin/$prog" '$6 == p && $1 ~ /^-rwx/ { found = 1 } END { exit !found }' ||
        { echo "FAIL: ./usr/bin/$prog is not an executable file"; failed=1; }
done

[ "$(dpkg-deb -f "$deb" Package)" = velmora ] || { echo "FAIL: package name"; failed=1; }
[ "$(dpkg-deb -f "$deb" Version)" = 1.0.0.0 ] || { echo "FAIL: version"; failed=1; }
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 qt6-qpa-plugins fonts-ipafont-gothic; do
    printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qxF "$dep" ||
        { echo "FAIL: Depends lacks $dep ($depends)"; failed=1; }
done

[ "$failed" -eq 0 ] || { echo "--- package contents:"; cat "$work/files"; exit 1; }
echo "PASS: $(basename "$deb")"
