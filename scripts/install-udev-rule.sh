#!/usr/bin/env bash
# Lets the user at the desktop open the unit's bootloader (USB 0483:df11) without root: installs
# the udev rule that the Debian package brings, for a program run from a source tree. Run it
# once, then reconnect the unit's USB cable.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rule="$root/packaging/70-vantelo-z4-dfu.rules"
target=/etc/udev/rules.d/70-vantelo-z4-dfu.rules

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)

"${sudo[@]}" install -m 0644 "$rule" "$target"
if command -v udevadm >/dev/null && [ -d /run/udev ]; then
    "${sudo[@]}" udevadm control --reload-rules
    "${sudo[@]}" udevadm trigger --subsystem-match=usb --attr-match=idVendor=0483
    echo "Installed $target and reloaded udev. Reconnect the unit's USB cable."
else
    echo "Installed $target. udev is not running here; it takes effect when udev starts."
fi
