#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The firmware files the program carries, checked once they are unpacked: a program damaged on
// disk must never offer its image, since only the read-back after the write would notice.

// Why the unpacked files are not the image the program was built with, one line per failed
// check; empty when they are. dfu is "firmware.dfu", bin is "firmware.bin", digest the
// expected SHA-256 of bin in hexadecimal.
QStringList carried_image_faults(const QByteArray& dfu, const QByteArray& bin,
                                 const QByteArray& digest);

// The same for the files at these paths, against the digest taken when the program was built.
QStringList carried_image_faults(const QString& dfu_path, const QString& bin_path);

// The SHA-256 of resources/firmware.bin, in hexadecimal, as the build computed it.
QByteArray carried_image_digest();

// Whether the DfuSe file's last four bytes are the CRC of all bytes before them, as dfu-util
// computes it.
bool dfu_suffix_crc_valid(const QByteArray& dfu);

// The data of the DfuSe file's only element, when it has one target with one element at
// address; else a null array.
QByteArray single_element_at(const QByteArray& dfu, quint32 address);
