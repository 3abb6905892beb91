#include "cli/history_report.h"

#include "cli/report_fields.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace {

QJsonValue time_or_null(const QDateTime& time)
{
    return time.isValid() ? QJsonValue(time.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue();
}

QJsonValue number_or_null(qint64 number)
{
    return number < 0 ? QJsonValue() : QJsonValue(double(number));
}

// Tenths of a second, as the unit reports have them; none for an attempt without an end.
QJsonValue seconds_of(const AttemptRecord& record)
{
    if (!record.ended)
        return QJsonValue();
    const qint64 ms = record.start.started.msecsTo(record.end.ended);
    const qint64 tenths = qMax<qint64>(0, ms + 50) / 100; // rounded to the nearest tenth
    return static_cast<double>(tenths) / 10.0;
}

// Every key, in the order of the CSV columns; null where the record does not know.
QList<QPair<QString, QJsonValue>> fields_of(const AttemptRecord& record)
{
    const AttemptStart& start = record.start;
    const AttemptEnd& end = record.end;
    const bool ended = record.ended;
    const auto ended_text = [ended](const QString& text) {
        return ended ? text_or_null(text) : QJsonValue();
    };
    const auto ended_number = [ended](qint64 number) {
        return ended ? number_or_null(number) : QJsonValue();
    };
    return {
        {QStringLiteral("id"), start.id},
        {QStringLiteral("started"), time_or_null(start.started)},
        {QStringLiteral("ended"), ended ? time_or_null(end.ended) : QJsonValue()},
        {QStringLiteral("seconds"), seconds_of(record)},
        {QStringLiteral("station"), text_or_null(start.station)},
        {QStringLiteral("operator"), text_or_null(start.operator_name)},
        {QStringLiteral("front_end"), text_or_null(start.front_end)},
        {QStringLiteral("front_end_version"), text_or_null(start.front_end_version)},
        {QStringLiteral("tool_version"), text_or_null(start.tool_version)},
        {QStringLiteral("serial"), text_or_null(start.serial)},
        {QStringLiteral("bus_path"), text_or_null(start.bus_path)},
        {QStringLiteral("carried_revision"), text_or_null(start.carried_revision)},
        {QStringLiteral("image_sha256"), text_or_null(start.image_sha256)},
        {QStringLiteral("product"), ended_text(end.product)},
        {QStringLiteral("product_type"), ended_number(end.product_type)},
        {QStringLiteral("revision_before"), ended_text(end.revision_before)},
        {QStringLiteral("revision_after"), ended_text(end.revision_after)},
        {QStringLiteral("result"), attempt_result_name(record.result())},
        {QStringLiteral("reason"), ended_text(end.reason)},
        {QStringLiteral("tool_exit_code"), ended_number(end.tool_exit_code)},
        {QStringLiteral("tool_words"), ended_text(end.tool_words)},
        {QStringLiteral("readback_sha256"), ended_text(end.readback_sha256)},
        {QStringLiteral("first_difference"), ended_number(end.first_difference)},
        {QStringLiteral("identify_ms"), ended_number(end.phases.identify_ms)},
        {QStringLiteral("write_ms"), ended_number(end.phases.write_ms)},
        {QStringLiteral("return_ms"), ended_number(end.phases.return_ms)},
        {QStringLiteral("readback_ms"), ended_number(end.phases.readback_ms)},
        {QStringLiteral("sent"), record.sent},
    };
}

// Quoted only where RFC 4180 needs it: a comma, a quote or a line break in the field.
QString csv_field(const QJsonValue& value)
{
    QString text;
    if (value.isBool())
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else if (value.isDouble())
        text = QString::number(value.toDouble(), 'g', 15);
    else
        text = value.toString();
    if (!text.contains(QRegularExpression(QStringLiteral("[,\"\r\n]"))))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QString dash_if_empty(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

QString history_line(const AttemptRecord& record)
{
    const AttemptStart& start = record.start;
    QString unit = dash_if_empty(start.serial);
    if (!start.bus_path.isEmpty())
        unit += QStringLiteral(" (%1)").arg(start.bus_path);
    const QJsonValue seconds = seconds_of(record);
    QString line =
        QStringLiteral("%1  %2  %3  %4")
            .arg(start.started.toUTC().toString(Qt::ISODate), dash_if_empty(start.station), unit,
                 attempt_result_name(record.result()));
    if (record.ended) {
        line += QStringLiteral("  %1 -> %2  %3 s")
                    .arg(dash_if_empty(record.end.revision_before),
                         dash_if_empty(record.end.revision_after))
                    .arg(seconds.toDouble(), 0, 'f', 1);
        if (!record.end.reason.isEmpty())
            line += QStringLiteral("  ") + record.end.reason;
    }
    return line;
}

QByteArray history_json_line(const AttemptRecord& record)
{
    QJsonObject object{{QStringLiteral("format"), json_format}};
    for (const auto& field : fields_of(record))
        object.insert(field.first, field.second);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QString history_csv_header()
{
    QStringList names;
    for (const auto& field : fields_of(AttemptRecord()))
        names << field.first;
    return names.join(QLatin1Char(',')) + QLatin1Char('\n');
}

QString history_csv_row(const AttemptRecord& record)
{
    QStringList fields;
    for (const auto& field : fields_of(record))
        fields << csv_field(field.second);
    return fields.join(QLatin1Char(',')) + QLatin1Char('\n');
}
