#!/bin/sh
# Makes the desktop icon, packaging/com.vantelo.FirmwareUpgrade.png, from the product picture:
# the flash unit cut out of resources/background.jpg as a square (the unit stands at about
# x 320..560, y 110..410), scaled to 256x256, with rounded corners on a transparent ground.
# Needs: Debian's imagemagick.
set -eu
cd "$(dirname "$0")/.."

source_picture=resources/background.jpg
icon=packaging/com.vantelo.FirmwareUpgrade.png
size=256
radius=36

# A 310x310 square centred on the unit, so the unit keeps a little dark margin all round.
/usr/bin/convert "$source_picture" -crop 310x310+283+105 +repage \
    -resize "${size}x${size}!" \
    \( -size "${size}x${size}" xc:none -fill white \
       -draw "roundrectangle 0,0 $((size - 1)),$((size - 1)) $radius,$radius" \) \
    -alpha set -compose DstIn -composite \
    -strip -define png:color-type=6 "$icon"

echo "$icon"
