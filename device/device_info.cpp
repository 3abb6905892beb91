/*
 * Renders a unit's record as text and answers what its identity area names, with identity_read as
 * the shared gate for both answers.
 */
#include "device/device_info.h"

QString DeviceInfo::toString() const
{
    QString text = QStringLiteral("DeviceInfo:\n");
    if (!valid)
        return text + QStringLiteral("Invalid");
    return text + QStringLiteral("\tDevice type:\t%1\n\tFW_revision:\t%2\n")
                      .arg(QString::number(device_type), FW_revision);
}

QDebug operator<<(QDebug debug, const DeviceInfo& info)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << info.toString();
    return debug;
}

namespace {

bool identity_read(const DeviceInfo& info)
{
    return info.valid && !info.otp.blank;
}

} // namespace

QString identified_product(const DeviceInfo& info)
{
    if (!identity_read(info) || !is_known_type(info.otp.product.type))
        return {};
    return info.otp.product.shortName();
}

int identified_type_byte(const DeviceInfo& info)
{
    // decode_record zeroes type for an unknown product but leaves rawType alone, so the byte
    // itself can be reported here.
    return identity_read(info) ? info.otp.product.rawType : -1;
}
