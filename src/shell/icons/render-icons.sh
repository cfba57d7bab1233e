#!/usr/bin/env bash
# Re-renders the committed PNG, ICNS and ICO icons from icon.svg and the header logo
# (src/app/images/logo.svg), and the desktop icon sizes of the Debian package
# (packaging/linux/icons).
# Usage: render-icons.sh <build dir>   (builds the yunque_render_icons tool there first)
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
cmake --build "$build" --target yunque_render_icons
render="$build/src/shell/yunque_render_icons"
export QT_QPA_PLATFORM=offscreen
"$render" "$here/icon.svg" 32 "$here/32x32.png"
"$render" "$here/icon.svg" 128 "$here/128x128.png"
"$render" "$here/icon.svg" 256 "$here/128x128@2x.png"
"$render" "$here/../../app/images/logo.svg" 256 "$here/../../app/images/logo.png"
"$render" "$here/icon.svg" 512 "$here/icon.icns"
for size in 16 24 32 48 64 128 256 512; do
    "$render" "$here/icon.svg" "$size" "$here/../../../packaging/linux/icons/$size.png"
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 16 32 48 256; do
    "$render" "$here/icon.svg" "$size" "$tmp/$size.png"
done
convert "$tmp/16.png" "$tmp/32.png" "$tmp/48.png" "$tmp/256.png" "$here/icon.ico"
