#!/usr/bin/env bash
# Derives the window's ready-to-draw logos from resources/logo.png: for each usual scale
# (1, 1.25, 1.5) the logo at its drawn size (160, 200, 240 pixels square), composited over the
# sidebar colour #111419 and stored as raw 24-bit pixels, rows from the top, each pixel blue,
# green, red (resources/logo-<edge>.bgr). The window blits them as they are; other scales
# decode and stretch the PNG. Needs ImageMagick; the results are committed.
set -euo pipefail
out=$(cd "$(dirname "$0")/.." && pwd)
for edge in 160 200 240; do
  convert "$out/logo.png" -background '#111419' -alpha remove -alpha off -filter Lanczos \
    -resize "${edge}x${edge}" -depth 8 "BGR:$out/logo-$edge.bgr"
done
ls -l "$out"/logo-*.bgr
