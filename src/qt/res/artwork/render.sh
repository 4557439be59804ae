#!/usr/bin/env bash
# Redraws the interface's artwork: draw.py writes the SVG sources into svg/, rsvg-convert (librsvg2-bin) renders
# them to the PNG files of ../icons and ../images, and ImageMagick joins the spinner's frames into the MNG movie
# ../movies/update_spinner.mng. The build takes the committed PNG and MNG files as they are; run this after
# changing draw.py and commit what it changed.
set -euo pipefail
cd "$(dirname "$0")"

# Debian's ImageMagick 6; a "convert" earlier in PATH may be something else.
CONVERT=${CONVERT:-/usr/bin/convert}
command -v rsvg-convert >/dev/null || { echo "render.sh: rsvg-convert is missing (librsvg2-bin)" >&2; exit 1; }
[ -x "$CONVERT" ] || { echo "render.sh: ImageMagick's convert is missing (imagemagick)" >&2; exit 1; }

rm -rf svg
python3 draw.py svg
mkdir -p ../icons ../images ../movies
for kind in icons images; do
  rm -f ../"$kind"/*.png
  for source in svg/"$kind"/*.svg; do
    name=$(basename "$source" .svg)
    rsvg-convert "$source" -o ../"$kind"/"$name".png
  done
done

frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
for source in svg/spinner/*.svg; do
  rsvg-convert "$source" -o "$frames/$(basename "$source" .svg).png"
done
# 80 ms a frame, each frame replacing the one before; -strip keeps the file free of time stamps, so that an
# unchanged drawing gives an unchanged file.
"$CONVERT" -delay 8 -dispose Background -loop 0 "$frames"/frame_*.png -strip ../movies/update_spinner.mng
