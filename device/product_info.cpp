#include "device/product_info.h"

#include "device/debug_text.h"

namespace {
constexpr quint8 unknown_type = 254;

// A linear scan. The pointer leads into the shared list and is not the caller's to free; null
// means that no row has this id.
const CatalogueRow* find_row(int type)
{
    for (const CatalogueRow& row : product_catalogue()) {
        if (row.id == type)
            return &row;
    }
    return nullptr;
}

QString hex_byte(int value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

// Both threads read the catalogue without a lock, so it is filled while the program loads.
const QList<CatalogueRow>& catalogue_filled_at_load = product_catalogue();
} // namespace

const QList<CatalogueRow>& product_catalogue()
{
    // As a local static, the list is built by whichever call comes first, even one made while
    // another file's globals are being set up.
    static const QList<CatalogueRow> rows = {
        {0, QStringLiteral("invalid"), QStringLiteral("Invalid"), QStringLiteral("N/A"),
         QStringLiteral("N/A")},
        {255, QStringLiteral("undefined"), QStringLiteral("Undefined"), QStringLiteral("?"),
         QStringLiteral("?")},
        {3, QStringLiteral("KVRA"), QStringLiteral("Kavra"), QStringLiteral("K-10"),
         QStringLiteral("K-10 Glint")},
        {4, QStringLiteral("MOLT"), QStringLiteral("Moltis"), QStringLiteral("K-11"),
         QStringLiteral("Vantelo K-11")},
        {43, QStringLiteral("ZEPH"), QStringLiteral("Zephan"), QStringLiteral("Z4"),
         QStringLiteral("Z4 Glint")},
        {11, QStringLiteral("Z4I"), QStringLiteral("Z4i"), QStringLiteral("Z4 Works"),
         QStringLiteral("Z4 Works")},
        {132, QStringLiteral("NIVO"), QStringLiteral("Nivora"), QStringLiteral("R2X"),
         QStringLiteral("Vantelo R2X")},
        {30, QStringLiteral("ORKA"), QStringLiteral("Orka"), QStringLiteral("R20"),
         QStringLiteral("Vantelo R20")},
        {140, QStringLiteral("SELV"), QStringLiteral("Selvan"), QStringLiteral("T30"),
         QStringLiteral("Vantelo T30 Plus<br>Vantelo T30")},
        {unknown_type, QStringLiteral("unknown"), QStringLiteral("Unknown"),
         QStringLiteral("unknown"), QStringLiteral("unknown")},
    };
    return rows;
}

bool is_defined_type(int type)
{
    return type >= 1 && type <= 254;
}

bool is_known_type(int type)
{
    return type >= 1 && type <= 253;
}

QString type_name(int type)
{
    const CatalogueRow* row = find_row(type);
    return row ? row->code : QStringLiteral("impossible type");
}

ProductInfo::ProductInfo(quint32 product_word)
    : extra{{quint8(product_word >> 8), quint8(product_word >> 16), quint8(product_word >> 24)}},
      rawType(int(product_word & 0xFF))
{
    type = find_row(rawType) ? quint8(rawType) : unknown_type;
}

bool ProductInfo::operator==(const ProductInfo& other) const
{
    return type == other.type && extra == other.extra;
}

QString ProductInfo::toString() const
{
    QString text =
        QStringLiteral("ProductInfo: %1 (%2)").arg(type_name(type), QString::number(type));
    // Three 0xFF bytes count as no extra data: 0xFFFFFF2B prints "ProductInfo: ZEPH (43)", but
    // 0xFFFFFF07 prints "ProductInfo: unknown (254) [07 ff ff ff]".
    const bool has_extra = extra != std::array<quint8, 3>{{0xFF, 0xFF, 0xFF}};
    // The raw byte is what tells one unknown type from another, so 254 always shows it.
    if (type == unknown_type || has_extra) {
        text +=
            QStringLiteral(" [%1 %2 %3 %4]")
                .arg(hex_byte(rawType), hex_byte(extra[0]), hex_byte(extra[1]), hex_byte(extra[2]));
    }
    return text;
}

QString ProductInfo::shortName() const
{
    const CatalogueRow* row = find_row(type);
    return row ? row->shortName : QString();
}

// The name can hold an HTML line break, as row 140 does.
QString ProductInfo::displayName() const
{
    const CatalogueRow* row = find_row(type);
    return row ? row->displayName : QString();
}

QDebug operator<<(QDebug debug, const ProductInfo& product)
{
    return write_unquoted(debug, product.toString());
}
