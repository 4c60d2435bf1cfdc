#!/usr/bin/env bash
# Renders assets/svg into the images that are compiled in. Run it after changing a drawing.
source "$(dirname "$0")/common.sh"
need_packages icons
cd "$root/assets"

for name in tavrin-256 vorandel-mark claude-app codex-app; do
  rsvg-convert -w 256 -h 256 "svg/$name.svg" -o "png/$name.png"
done
rsvg-convert -w 18 -h 20 svg/tray.svg -o png/tray.png

/usr/bin/python3 -c 'from PIL import Image
sizes = [(side, side) for side in (16, 20, 24, 32, 40, 48, 64, 256)]
Image.open("png/tavrin-256.png").save("tavrin.ico", sizes=sizes)'
