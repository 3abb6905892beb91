#pragma once

#include <QStringList>

// The udev rule that lets the user at the seat open the unit's bootloader on Linux. The Debian
// package installs it into /lib/udev/rules.d (with Debian's merged /usr the same folder as
// /usr/lib/udev/rules.d), scripts/install-udev-rule.sh of a source tree into /etc/udev/rules.d.

// Where udev would find the rule. VFU_UDEV_RULE_PATHS, when set, names the places instead
// (separated by ':'): the tests set it, so that a rule installed on their machine does not
// change the texts that they read.
QStringList udev_rule_paths();

// Whether the rule lies at one of udev_rule_paths().
bool udev_rule_installed();
