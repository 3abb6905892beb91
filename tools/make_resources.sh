#!/bin/sh
# Regenerates every generated resource file: the carried firmware image (revision B2) and its
# DfuSe file, the older image (revision B1) that the simulator serves, the fonts and the
# background picture. The settings file and the fonts' licence are written by hand.
# Needs: Debian's python3 with python3-fontforge and python3-pil, dfu-util, fonts-cantarell.
set -eu
cd "$(dirname "$0")/.."

/usr/bin/python3 tools/make_firmware.py --revision B2 --output resources/firmware.bin
/usr/bin/python3 tools/make_firmware.py --revision B1 --output simulator/old_firmware.bin
tools/make_firmware_dfu.sh
tools/make_fonts.sh
/usr/bin/python3 tools/make_background.py --output resources/background.jpg
