#include "cli/unit_report.h"

#include "cli/console_output.h"
#include "cli/report_fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Tenths of a second: a person reads it, a script compares it.
double rounded_seconds(double seconds)
{
    // 12.34 becomes 123.4, then 123, and is returned as 12.3.
    return qRound(seconds * 10) / 10.0;
}

QJsonObject outcome_json(const UnitOutcome& outcome)
{
    return {
        {QStringLiteral("serial"), text_or_null(outcome.serial)},
        {QStringLiteral("bus_path"), text_or_null(outcome.path)},
        {QStringLiteral("result"), result_name(outcome.result)},
        {QStringLiteral("revision_before"), text_or_null(outcome.revision_before)},
        {QStringLiteral("revision_after"), text_or_null(outcome.revision_after)},
        {QStringLiteral("seconds"), rounded_seconds(outcome.seconds)},
        {QStringLiteral("reason"), text_or_null(outcome.reason)},
        {QStringLiteral("fix"), text_or_null(outcome.fix)},
        {QStringLiteral("detail"), text_or_null(outcome.detail)},
        {QStringLiteral("written_after_mismatch"), outcome.written_after_mismatch},
    };
}

// A unit whose header named the carried revision was written because its flash was not the
// image: the bench reads why a unit it took for current was written.
const QString mismatch_note = QStringLiteral("Its flash did not match the image; it was written.");

} // namespace

QString unit_label(const QString& serial, const QString& path, bool serial_shared)
{
    // Comes before the shared check: a unit without a serial is "-" even when serial_shared is
    // set, and its path is not shown.
    if (serial.isEmpty())
        return QStringLiteral("-");
    return serial_shared ? QStringLiteral("%1 (%2)").arg(serial, path) : serial;
}

QString rewrite_fix(const QString& serial, bool serial_shared)
{
    // -S refuses a serial that two connected units report.
    if (serial_shared)
        return QStringLiteral("Write the firmware with: vfu upgrade --all, or connect only this "
                              "unit and run vfu upgrade -S %1")
            .arg(serial);
    return QStringLiteral("Write the firmware with: vfu upgrade -S %1").arg(serial);
}

QString outcome_line(const UnitOutcome& outcome)
{
    const QString label = unit_label(outcome.serial, outcome.path, outcome.serial_shared);
    QString line = QStringLiteral("%1  %2  %3 s")
                       .arg(label, coloured_result(result_name(outcome.result)))
                       .arg(rounded_seconds(outcome.seconds), 0, 'f', 1);
    if (outcome.written_after_mismatch && outcome.reason.isEmpty())
        line += QStringLiteral("  ") + mismatch_note;
    if (!outcome.reason.isEmpty())
        line += QStringLiteral("  ") + outcome.reason;
    if (!outcome.fix.isEmpty())
        line += QLatin1Char(' ') + outcome.fix;
    if (!outcome.detail.isEmpty())
        line += QStringLiteral(" (") + outcome.detail + QLatin1Char(')');
    return line;
}

QByteArray outcomes_json(const QList<UnitOutcome>& outcomes, const FW_Info& carried)
{
    // The units keep the order of the outcomes; an empty list still gives a whole document with an
    // empty "units" array.
    QJsonArray units;
    for (const UnitOutcome& outcome : outcomes)
        units.append(outcome_json(outcome));
    const QJsonObject root = report_root(carried_json(carried), units);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
