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
