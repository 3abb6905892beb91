#pragma once

// What the window says, as a test compares it: the status line as plain text on one line.
#include <QString>
#include <QStringList>

// The status texts of the shipped settings, for a Z4.
const QString no_unit = "The USB cable must have a 'Micro B' plug and a 'Type A' plug.";
const QString connected = "Connected to a Z4.";
const QString unknown_revision = "Connected to a Z4 with unknown firmware version.";

inline QString revision(const QString& rev)
{
    return "Connected to a Z4 with firmware version " + rev;
}

// The program's own status texts, for what the settings have no text for.
inline QString verification_failed(const QString& rev)
{
    return "Verification failed: the unit does not hold firmware version " + rev +
           ". Click the upgrade button to write the firmware again.";
}
const QString other_product_k10 = "Connected to a K-10. This tool upgrades only the Z4 Glint.";
const QString blank_identity =
    "This unit cannot be identified: its identity area is blank. Please contact service.";
const QString no_permission = "The unit is connected, but you have no permission to open it. "
                              "Install the udev rule (scripts/install-udev-rule.sh), then "
                              "reconnect the unit.";
const QString several_units =
    "More than one unit is connected. Connect only the unit that you want to upgrade.";
const QString units_share_serial = "More than one unit is connected, two of them with the same "
                                   "serial number. Connect only the unit that you want to upgrade.";
const QString unit_unreadable = "The unit could not be read. Disconnect it and connect it again.";
const QString upgrade_cut = "The upgrade was cut off and the unit could not be read back: write "
                            "its firmware again. Start the unit in bootloader mode, connect it, "
                            "then click the upgrade button.";
const QString not_written =
    "The firmware could not be written; the unit was not changed. Click the "
    "upgrade button to try again.";
const QString restarting =
    "The firmware is written; the unit is restarting. Keep it connected: it is read back next.";
const QString last_upgrade_cut =
    "The last upgrade was cut off: write the firmware again. Click the upgrade button.";
inline QString unit_not_back(int seconds)
{
    return QString("The unit did not come back within %1 s after the write. Start it in "
                   "bootloader mode and connect it again to check it.")
        .arg(seconds);
}
const QString erase_failed = "The unit's flash could not be erased: the unit will not work until "
                             "its firmware is written again. Click the upgrade button to write it "
                             "again.";
const QString read_back_failed = "The unit could not be read back, so its firmware was not "
                                 "checked. Disconnect it and connect it again to read it again.";
const QString still_writing = "The firmware is still being written. Do not disconnect the unit.";
const QString disabled_no_bar = " | disabled | no bar";
const QString restarting_bar = " | disabled | bar: Restarting the unit…";
const QString enabled_no_bar = " | enabled | no bar";
const QString already_running =
    "The Vantelo Firmware Upgrade Tool is already running. Use the window that is open, or end "
    "that program first.";

// The snapshots from the click on a B1 unit until the write ends whole and the unit is back.
inline QStringList written_and_back()
{
    return {
        "DoDownload: " + revision("B1") + " | enabled | no bar",
        "B3: " + revision("B1") + " | disabled | bar: Upgrading firmware",
        "UpgradeImpossible: " + restarting + restarting_bar,
        "DeviceConnected: " + connected + restarting_bar,
    };
}

// The same until the write breaks off and the unit is back.
inline QStringList cut_and_back()
{
    return {
        "DoDownload: " + revision("B1") + " | enabled | no bar",
        "B3: " + revision("B1") + " | disabled | bar: Upgrading firmware",
        "UpgradeImpossible: " + upgrade_cut + " | disabled | no bar",
        "DeviceConnected: " + connected + " | disabled | no bar",
    };
}

// A protected flash, as the window tells it: nothing this tool does can change it.
const QString service_unprotect = "A service unprotect removes the protection and erases the "
                                  "unit; this tool never does it.";
inline QString write_protected(const QString& sectors)
{
    return "The unit's flash is write-protected (" + sectors +
           "): the firmware cannot be written. " + service_unprotect;
}
const QString read_protected = "The unit's flash is read-protected: its firmware can be neither "
                               "written nor read back. " +
                               service_unprotect;
