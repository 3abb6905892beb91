#pragma once

#include "device/product_info.h"

#include <QByteArray>
#include <QDebug>
#include <QString>

// The product record decoded from a unit's 512-byte OTP area.
struct OTP_Info
{
    ProductInfo product;
    bool valid = false; // marker found and a type the catalogue knows
    bool blank = false; // every byte of the upload is 0xFF (or the upload is empty)

    // "OTP info:\nMarker valid\nProduct: ProductInfo: ZEPH (43)\n"
    QString toString() const;
};

// Reads the upload file; a file that cannot be opened gives a non-blank, invalid record.
OTP_Info read_OTP_info(const QString& path);
// Finds the last record (marker 0x01234711 at a multiple of 16) and decodes it.
OTP_Info parse_OTP_info(const QByteArray& data);

QDebug operator<<(QDebug debug, const OTP_Info& otp);
