#pragma once

#include <QDebug>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>

// One row of the product catalogue.
struct CatalogueRow
{
    quint8 id;
    QString code;
    QString codename;
    QString shortName;
    QString displayName;
};

// The catalogue, in list order. Lookups take the first row with a matching id.
const QList<CatalogueRow>& product_catalogue();

// Type bytes 1 to 254 (0 "invalid" and 255 "undefined" are not defined types).
bool is_defined_type(int type);
// Type bytes 1 to 253 (254 "unknown" stands for a byte without a row of its own).
bool is_known_type(int type);
// The row's code, or "impossible type" when there is no row.
QString type_name(int type);

// A device type resolved against the catalogue, with the three bytes that follow the type
// byte in the product word and the type byte exactly as read.
struct ProductInfo
{
    quint8 type = 0;
    std::array<quint8, 3> extra{{0xFF, 0xFF, 0xFF}};
    int rawType = 0;

    ProductInfo() = default;
    // From a 32-bit product word read little-endian: its first byte is the type byte.
    explicit ProductInfo(quint32 product_word);

    // Type and the three extra bytes; rawType is not compared.
    bool operator==(const ProductInfo& other) const;
    bool operator!=(const ProductInfo& other) const { return !(*this == other); }

    // "ProductInfo: ZEPH (43)", "ProductInfo: ZEPH (43) [2b 01 02 03]"
    QString toString() const;
    QString shortName() const;
    QString displayName() const;
};

// Written unquoted; the stream's settings are restored afterwards.
QDebug operator<<(QDebug debug, const ProductInfo& product);
