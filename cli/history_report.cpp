#include "cli/history_report.h"

#include "cli/report_fields.h"
#include "records/record_fields.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Times are given in UTC with milliseconds, so that records from stations in different time zones
// compare directly.
QJsonValue time_or_null(const QDateTime& time)
{
    return time.isValid() ? QJsonValue(time.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue();
}

// A negative number stands for "not known" and becomes null, while 0 is a real value and stays.
// JSON numbers are doubles, which hold whole numbers exactly up to 2^53.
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

// A field's value in the JSON and the CSV; null where the record does not know, and for the
// end's fields of an attempt that has not ended.
QJsonValue json_value(const RecordField& field, const AttemptRecord& record)
{
    if (field.part == FieldPart::end && !record.ended && field.kind != FieldKind::result)
        return QJsonValue();
    const QVariant value = field.get(record);
    switch (field.kind) {
    case FieldKind::text:
        return text_or_null(value.toString());
    case FieldKind::number:
        return number_or_null(value.toLongLong());
    case FieldKind::time:
        return time_or_null(value.toDateTime());
    case FieldKind::result:
        break;
    }
    return value.toString();
}

// Every key, in the order of the CSV columns: the record's fields, with the attempt's
// seconds after its end and whether it was sent last.
QList<QPair<QString, QJsonValue>> fields_of(const AttemptRecord& record)
{
    QList<QPair<QString, QJsonValue>> keys;
    for (const RecordField& field : record_fields()) {
        const QString name = QLatin1String(field.name);
        // The id is there even where nothing else is.
        keys << qMakePair(name, name == QLatin1String("id") ? QJsonValue(record.start.id)
                                                            : json_value(field, record));
        if (name == QLatin1String("ended"))
            keys << qMakePair(QStringLiteral("seconds"), seconds_of(record));
    }
    keys << qMakePair(QStringLiteral("sent"), QJsonValue(record.sent));
    return keys;
}

// Quoted only where RFC 4180 needs it: a comma, a quote or a line break in the field.
QString csv_field(const QJsonValue& value)
{
    // A null value is neither bool nor double, and its toString() is empty, so it becomes an empty
    // column. Fifteen significant digits print 14.2 as 14.2 and whole numbers below 10^15 without
    // an exponent.
    QString text;
    if (value.isBool())
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else if (value.isDouble())
        text = QString::number(value.toDouble(), 'g', 15);
    else
        text = value.toString();
    if (!text.contains(QRegularExpression(QStringLiteral("[,\"\r\n]"))))
        return text;
    // Quotes inside the field are doubled before the outer ones are added: say "hi" becomes "say
    // ""hi""". The copy is there because replace() changes the string it is called on.
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// The dash keeps the place of an empty field, so that a line with "- -> B2" still reads as a
// change of revision.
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
    // QJsonObject keeps its keys sorted, so the order of fields_of is lost here and readers must
    // go by key. insert() replaces an existing value, so no field may be called "format".
    QJsonObject object{{QStringLiteral("format"), json_format}};
    for (const auto& field : fields_of(record))
        object.insert(field.first, field.second);
    // Compact output has no line breaks, and those inside strings are escaped, so one record is
    // exactly one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QString history_csv_header()
{
    QStringList names;
    // An empty record serves for the names alone. This works because fields_of returns every key
    // whatever the record holds; leaving one out for some records would shift their row against
    // the header.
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
