#!/usr/bin/env bash
# Renders resources/logo.png (512 x 512 RGBA), resources/orvx.ico (nine 32-bit images) and the
# ready-to-draw logos (prescale.sh) from logo.svg. Needs rsvg-convert (librsvg2-bin) and
# ImageMagick; the results are committed, so the build itself needs neither.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(dirname "$here")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rsvg-convert -w 512 -h 512 "$here/logo.svg" -o "$tmp/logo.png"
convert "$tmp/logo.png" -strip -define png:color-type=6 -define png:bit-depth=8 "PNG32:$out/logo.png"
images=()
for size in 16 20 24 32 40 48 64 128 256; do
  convert "$tmp/logo.png" -resize "${size}x${size}" -strip "PNG32:$tmp/icon-$size.png"
  images+=("$tmp/icon-$size.png")
done
# Nine 32-bit RGBA images, each stored PNG-compressed (Windows Vista and later read them).
python3 "$here/make_ico.py" "$out/orvx.ico" "${images[@]}"
identify "$out/orvx.ico" "$out/logo.png"
"$here/prescale.sh"
