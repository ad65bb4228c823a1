#!/bin/sh
# Renders the application icon's PNG sizes from dist/icons/muralo32.svg.
# The PNGs are committed; run this after changing the SVG
# (needs rsvg-convert from librsvg2-bin).
set -eu
cd "$(dirname "$0")/../dist/icons"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" muralo32.svg -o "muralo32-$size.png"
done
