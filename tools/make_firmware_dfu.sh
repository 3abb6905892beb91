#!/bin/sh
# Packs resources/firmware.bin into resources/firmware.dfu: one DfuSe target with one element
# at 0x08000000, for the bootloader's USB id 0483:df11.
# Needs Debian's dfu-util package (it brings dfuse-pack).
set -eu
cd "$(dirname "$0")/.."

rm -f resources/firmware.dfu
dfuse-pack -b 0x08000000:resources/firmware.bin -D 0x0483:0xdf11 resources/firmware.dfu
dfu-suffix --check resources/firmware.dfu
