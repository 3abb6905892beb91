/*
 * Decodes the option bytes into the flash's read and write protection, and works out which sectors
 * an image covers, so that protected_in_image can name the protected sectors in a write's way.
 * Data that is too short or uniform leaves the result at unknown.
 */
#include "device/option_bytes.h"

#include <QStringList>

namespace {

// RM0090's option bytes: USER at offset 0, RDP at 1, nWRP as a little-endian word at 8.
constexpr int rdp_offset = 1;
constexpr int nwrp_offset = 8;
// Only the low two bytes of the nWRP word are read, enough for one bit per sector.
constexpr int bytes_needed = nwrp_offset + 2;
constexpr int sector_count = 12;
constexpr uchar rdp_level_0 = 0xAA;
constexpr uchar rdp_level_2 = 0xCC;

qint64 sector_size(int sector)
{
    constexpr qint64 k = 1024;
    if (sector < 4)
        return 16 * k;
    return sector == 4 ? 64 * k : 128 * k;
}

bool all_alike(const QByteArray& bytes)
{
    // Reads the first byte, so bytes must not be empty; the caller's size check comes first for
    // that reason.
    return bytes.count(bytes.at(0)) == bytes.size();
}

FlashProtection::Reading reading_of(uchar rdp)
{
    if (rdp == rdp_level_0)
        return FlashProtection::Reading::level_0;
    return rdp == rdp_level_2 ? FlashProtection::Reading::level_2
                              : FlashProtection::Reading::level_1;
}

} // namespace

FlashProtection decode_option_bytes(const QByteArray& bytes)
{
    FlashProtection protection;
    if (bytes.size() < bytes_needed || all_alike(bytes))
        return protection;
    protection.reading = reading_of(uchar(bytes.at(rdp_offset)));
    // The bits are active low: bytes FC 0F give 0x0FFC, where bits 0 and 1 are clear, so sectors 0
    // and 1 are write-protected. Bits 12 to 15 are ignored.
    const uint nwrp = uchar(bytes.at(nwrp_offset)) | uint(uchar(bytes.at(nwrp_offset + 1))) << 8;
    protection.sectors_known = true;
    for (int sector = 0; sector < sector_count; ++sector)
        if ((nwrp >> sector & 1) == 0)
            protection.write_protected << sector;
    return protection;
}

QList<int> sectors_covered(qint64 image_size)
{
    QList<int> sectors;
    qint64 start = 0;
    // A sector counts once the image reaches past its start: 65536 bytes cover sectors 0 to 3, one
    // byte more adds sector 4. Size zero covers none, and a size beyond the flash stops at sector
    // 11.
    for (int sector = 0; sector < sector_count && start < image_size; ++sector) {
        sectors << sector;
        start += sector_size(sector);
    }
    return sectors;
}

QList<int> FlashProtection::protected_in_image(qint64 image_size) const
{
    QList<int> hit;
    const QList<int> covered = sectors_covered(image_size);
    for (int sector : write_protected)
        if (covered.contains(sector))
            hit << sector;
    return hit;
}

QString sector_list(const QList<int>& sectors)
{
    QStringList names;
    for (int sector : sectors)
        names << QString::number(sector);
    return names.join(QStringLiteral(", "));
}

QString FlashProtection::toString() const
{
    // Indexed by the value of Reading, so the texts must keep the order of the enum.
    static const char* const readings[] = {"read protection unknown", "read protection level 0",
                                           "read protection level 1", "read protection level 2"};
    QString text = QLatin1String(readings[int(reading)]);
    if (!sectors_known)
        return text + QStringLiteral(", write protection unknown");
    if (write_protected.isEmpty())
        return text + QStringLiteral(", no sector write-protected");
    return text + QStringLiteral(", write-protected sectors: ") + sector_list(write_protected);
}
