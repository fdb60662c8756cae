#!/usr/bin/env bash
# Renders the application icon resources/velmora.svg into the hicolor PNG sizes under resources/icons/.
# Uses a tiny Qt program (tools/render_svg.cpp) so the PNGs come from the same SVG renderer the editor uses;
# ImageMagick's built-in SVG reader here paints the icon's gradient fills black.
# Needs: g++, pkg-config, qt6-base-dev, libqt6svg6 (the SVG image plugin).
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O1 -fPIC -DQT_NO_CAST_FROM_ASCII tools/render_svg.cpp \
    $(pkg-config --cflags --libs Qt6Gui) -o "$work/render_svg"

args=()
for size in 16 32 48 64 128 256; do
    dir="resources/icons/hicolor/${size}x${size}/apps"
    mkdir -p "$dir"
    args+=(resources/velmora.svg "$size" "$dir/velmora.png")
done
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" "$work/render_svg" "${args[@]}"
ls -l resources/icons/hicolor/*/apps/velmora.png
