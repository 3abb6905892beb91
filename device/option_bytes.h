#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What the option bytes of the unit's STM32F4 (alt 1, 16 bytes from 0x1FFFC000) say of the
// protection of its flash.
struct FlashProtection
{
    enum class Reading
    {
        unknown, // not read, or the bytes cannot be option bytes
        level_0, // RDP 0xAA: no read-out protection
        level_1, // any other RDP value: the flash cannot be read out
        level_2, // RDP 0xCC: the chip is locked for good
    };

    Reading reading = Reading::unknown;
    bool sectors_known = false;
    QList<int> write_protected; // flash sectors 0 to 11, ascending

    bool read_protected() const
    {
        return reading == Reading::level_1 || reading == Reading::level_2;
    }
    // The write-protected sectors among those that an image of this many bytes at 0x08000000
    // covers.
    QList<int> protected_in_image(qint64 image_size) const;
    // "read protection level 1, write-protected sectors: 0, 1" for the log.
    QString toString() const;
};

// Bytes shorter than the two words read, or all alike (a blank or failed read), decode to
// unknown: the decoder never claims a protection that the bytes do not show.
FlashProtection decode_option_bytes(const QByteArray& bytes);

// The sectors an image of this many bytes written from 0x08000000 covers, by the flash's
// layout: 4 of 16 KB, 1 of 64 KB, 7 of 128 KB.
QList<int> sectors_covered(qint64 image_size);

// "0, 1": the sectors as the texts name them.
QString sector_list(const QList<int>& sectors);
