/*
 * Builds the JSON parts that reports share; report_root takes the carried value and the units
 * already built.
 */
#include "cli/report_fields.h"

QJsonValue text_or_null(const QString& text)
{
    // A default QJsonValue is null, so the key stays in the object even without a value.
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QJsonObject carried_json(const FW_Info& carried)
{
    return {
        {QStringLiteral("product"), carried.product.displayName()},
        {QStringLiteral("product_type"), int(carried.product.type)},
        {QStringLiteral("revision"), carried.revision},
    };
}

QJsonObject report_root(const QJsonValue& carried, const QJsonArray& units)
{
    return {
        {QStringLiteral("format"), json_format},
        {QStringLiteral("carried"), carried},
        {QStringLiteral("units"), units},
    };
}
