#pragma once

#include "device/product_info.h"

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <QPair>
#include <QString>

// The information block of a firmware image (markers 0x01234712 ... 0x01234713).
struct FW_Info
{
    ProductInfo product;
    QString name;
    QString revision;
    QList<QPair<QString, QString>> details;
    bool valid = false;

    QString toString() const;
};

FW_Info parse_FW_info(const QByteArray& data);
// The default FW_Info when the file cannot be opened; nothing is logged for that.
FW_Info read_FW_info(const QString& path);
// The block of the carried raw image at image_path, read on the first call and kept for the
// life of the process: later calls return it unchanged, whatever path they name.
FW_Info desired_FW_info(const QString& image_path);

QDebug operator<<(QDebug debug, const FW_Info& info);
