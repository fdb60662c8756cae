#!/usr/bin/env bash
# Installs the Debian package on a clean Debian 12 made with debootstrap, starts the editor under
# Xvfb on the packaged sample file and saves a screenshot. Needs root and Debian's package mirror.
# usage: tools/check_clean_install.sh [BUILD_DIR] [CHROOT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
root=${2:-/tmp/velmora-clean-root}
mirror=${VELMORA_MIRROR:-http://deb.debian.org/debian}

command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap
cmake --build "$build"
pkgdir=$(mktemp -d)
(cd "$build" && cpack -G DEB -B "$pkgdir" >/dev/null)
deb=$(ls "$pkgdir"/velmora_*.deb)

[ -x "$root/bin/bash" ] || debootstrap --variant=minbase bookworm "$root" "$mirror"
cleanup() { umount "$root/proc" "$root/dev" "$root/sys" 2>/dev/null || true; rm -rf "$pkgdir"; }
trap cleanup EXIT
mount --bind /proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /sys "$root/sys"
cp "$deb" "$root/tmp/velmora.deb"
chroot "$root" /bin/bash -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    /tmp/velmora.deb xvfb xauth xdotool imagemagick >/dev/null"
chroot "$root" /bin/bash -c '
    set -e
    Xvfb :55 -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
    export DISPLAY=:55
    sleep 1
    velmora /usr/share/doc/velmora/examples/sample.txt & app=$!
    for _ in $(seq 100); do
        win=$(xdotool search --onlyvisible --name "^Velmora" 2>/dev/null | head -n 1 || true)
        [ -n "$win" ] && break
        sleep 0.1
    done
    [ -n "$win" ] || { echo "no window" >&2; exit 1; }
    sleep 1
    import -window "$win" /tmp/clean-install.png
    velmora-cli check /usr/share/doc/velmora/examples/sample.txt
    kill $app $xvfb'
cp "$root/tmp/clean-install.png" "$build/clean-install.png"
echo "$build/clean-install.png"
