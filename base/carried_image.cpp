#include "base/carried_image.h"

#include "device/byte_fields.h"
#include "device/whole_file.h"

#include <QCryptographicHash>

namespace {

constexpr quint32 flash_start = 0x08000000;

// DfuSe file layout (UM0391): prefix, one target prefix per target, elements, DFU suffix.
constexpr int prefix_size = 11;       // "DfuSe", version, image size, target count
constexpr int target_count_at = 10;   // in the prefix
constexpr int target_size = 274;      // "Target", alternate setting, name, size, elements
constexpr int element_count_at = 270; // in the target prefix
constexpr int element_head_size = 8;  // address, size
constexpr int suffix_size = 16;

// dfu-util's CRC: the reflected CRC-32 polynomial, started at all ones, not inverted at the end.
quint32 dfu_crc(const QByteArray& bytes, int length)
{
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < length; ++i) {
        crc ^= quint8(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

} // namespace

bool dfu_suffix_crc_valid(const QByteArray& dfu)
{
    if (dfu.size() < prefix_size + suffix_size)
        return false;
    const int crc_at = dfu.size() - 4;
    return dfu_crc(dfu, crc_at) == little_endian_word(dfu, crc_at);
}

QByteArray single_element_at(const QByteArray& dfu, quint32 address)
{
    const int element_at = prefix_size + target_size;
    const int data_at = element_at + element_head_size;
    if (!dfu.startsWith("DfuSe") || dfu.size() < data_at + suffix_size)
        return {};
    if (quint8(dfu[target_count_at]) != 1 || !dfu.mid(prefix_size).startsWith("Target"))
        return {};
    if (little_endian_word(dfu, prefix_size + element_count_at) != 1 ||
        little_endian_word(dfu, element_at) != address)
        return {};
    const quint32 size = little_endian_word(dfu, element_at + 4);
    // The element must end where the suffix begins: nothing else may hide in the file.
    if (size != quint32(dfu.size() - data_at - suffix_size))
        return {};
    return dfu.mid(data_at, int(size));
}

QStringList carried_image_faults(const QByteArray& dfu, const QByteArray& bin,
                                 const QByteArray& digest)
{
    QStringList faults;
    if (!dfu_suffix_crc_valid(dfu))
        faults << QStringLiteral("the DFU suffix CRC of firmware.dfu is wrong");
    const QByteArray element = single_element_at(dfu, flash_start);
    if (element.isNull() || element != bin)
        faults << QStringLiteral(
            "firmware.dfu does not hold firmware.bin as its one element at 0x08000000");
    if (QCryptographicHash::hash(bin, QCryptographicHash::Sha256).toHex() != digest)
        faults << QStringLiteral("the SHA-256 of firmware.bin is not the one built in");
    return faults;
}

QStringList carried_image_faults(const QString& dfu_path, const QString& bin_path)
{
    return carried_image_faults(read_whole_file(dfu_path).value_or(QByteArray()),
                                read_whole_file(bin_path).value_or(QByteArray()),
                                carried_image_digest());
}

QByteArray carried_image_digest()
{
    return QByteArrayLiteral(VFU_FIRMWARE_SHA256);
}
