#include "device/otp_info.h"

#include "device/byte_fields.h"
#include "device/debug_text.h"
#include "device/whole_file.h"

namespace {
const QByteArray record_marker = QByteArrayLiteral("\x11\x47\x23\x01");
constexpr int record_size = 16;
constexpr int last_record_offset = 496;
constexpr int type_offset = 4;
// Early units were programmed with type 35 by mistake; they are Z4 Glint units.
constexpr char misprogrammed_type = 0x23;
constexpr char z4_glint_type = 0x2B;

OTP_Info unusable_record(bool blank)
{
    OTP_Info otp; // product type 0 with no extra bytes
    otp.blank = blank;
    return otp;
}

bool is_erased(const QByteArray& data)
{
    for (char byte : data) {
        if (byte != char(0xFF))
            return false;
    }
    return true;
}

// The last record in the area counts. A marker off the 16-byte grid, past the last slot or
// cut short by the end of the upload means there is no usable record.
int last_record_start(const QByteArray& data)
{
    const int start = data.lastIndexOf(record_marker);
    const bool on_grid = start >= 0 && start % record_size == 0;
    const bool in_area = start <= last_record_offset;
    const bool complete = start >= 0 && data.size() - start >= record_size;
    return on_grid && in_area && complete ? start : -1;
}

OTP_Info decode_record(QByteArray record)
{
    if (record.at(type_offset) == misprogrammed_type)
        record[type_offset] = z4_glint_type;

    OTP_Info otp;
    otp.product = ProductInfo(little_endian_word(record, type_offset));
    if (!is_defined_type(otp.product.type)) {
        qInfo() << "Device not used, has invalid info in its OTP info.";
        return otp;
    }
    if (!is_known_type(otp.product.type)) {
        qInfo() << "Unknown device type according to OTP info, " << otp.product.toString();
        otp.product.type = 0;
        return otp;
    }
    otp.valid = true;
    return otp;
}
} // namespace

OTP_Info read_OTP_info(const QString& path)
{
    const std::optional<QByteArray> bytes = read_whole_file(path);
    return bytes ? parse_OTP_info(*bytes) : unusable_record(false);
}

OTP_Info parse_OTP_info(const QByteArray& data)
{
    if (is_erased(data))
        return unusable_record(true);
    const int start = last_record_start(data);
    if (start < 0)
        return unusable_record(false);
    return decode_record(data.mid(start, record_size));
}

QString OTP_Info::toString() const
{
    return QStringLiteral("OTP info:\nMarker %1\nProduct: %2\n")
        .arg(valid ? QStringLiteral("valid") : QStringLiteral("invalid"), product.toString());
}

QDebug operator<<(QDebug debug, const OTP_Info& otp)
{
    return write_unquoted(debug, otp.toString());
}
