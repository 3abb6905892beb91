#include "cli/list_report.h"

#include "base/status_texts.h"
#include "cli/report_fields.h"
#include "cli/unit_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace {

const QString unknown_text = QStringLiteral("-");

QString product_of(const SurveyedUnit& unit)
{
    return identified_product(unit.info);
}

// The type byte as the unit's identity area holds it, known to the catalogue or not.
QJsonValue product_type_of(const SurveyedUnit& unit)
{
    const int type = identified_type_byte(unit.info);
    // A negative type means that none was read; 0 is a possible byte and is kept.
    return type < 0 ? QJsonValue() : QJsonValue(type);
}

// A unit whose header names the carried revision over a flash that a cut write left needs the
// write, whatever its header claims.
UnitNeed listed_need(const SurveyedUnit& unit)
{
    return unit.written_in_part ? UnitNeed::upgrade : unit.need;
}

// The table says why such a unit needs the write, as its header would not.
QString need_cell(const SurveyedUnit& unit)
{
    const QString need = need_name(listed_need(unit));
    return unit.written_in_part ? need + QStringLiteral(" (written in part)") : need;
}

// Why and what to do, for the table's notes and the JSON: the window's words for a unit that
// cannot be worked with, vfu's for one that a cut write left.
StatusText advice_of(const SurveyedUnit& unit, const FW_Info& carried)
{
    if (!unit.written_in_part)
        return unit.advice;
    return StatusTexts::untranslated(
        QStringLiteral("Its header names firmware %1, but its last upgrade on record was cut "
                       "off: the rest of its flash is not that firmware.\n%2")
            .arg(carried.revision, rewrite_fix(unit.serial, !unit.same_serial_as.isEmpty())));
}

QJsonObject unit_json(const SurveyedUnit& unit, const FW_Info& carried)
{
    const StatusText advice = advice_of(unit, carried);
    return {
        {QStringLiteral("serial"), text_or_null(unit.serial)},
        {QStringLiteral("bus_path"), text_or_null(unit.path)},
        {QStringLiteral("product"), text_or_null(product_of(unit))},
        {QStringLiteral("product_type"), product_type_of(unit)},
        {QStringLiteral("installed_revision"), text_or_null(unit.info.FW_revision)},
        {QStringLiteral("needs"), need_name(listed_need(unit))},
        {QStringLiteral("reason"), text_or_null(advice.shown_reason)},
        {QStringLiteral("fix"), text_or_null(advice.shown_fix)},
        {QStringLiteral("detail"), text_or_null(unit.detail)},
        {QStringLiteral("same_serial_as"), QJsonArray::fromStringList(unit.same_serial_as)},
        {QStringLiteral("written_in_part"), unit.written_in_part},
    };
}

// Units that report one serial can only be told apart by their places.
QString same_serial_note(const SurveyedUnit& unit)
{
    return QStringLiteral("same serial as the unit at %1")
        .arg(unit.same_serial_as.join(QStringLiteral(", ")));
}

QString or_unknown(const QString& text)
{
    return text.isEmpty() ? unknown_text : text;
}

QStringList table_row(const SurveyedUnit& unit)
{
    return {or_unknown(unit.serial), or_unknown(unit.path), or_unknown(product_of(unit)),
            or_unknown(unit.info.FW_revision), need_cell(unit)};
}

// Columns as wide as their widest cell, two blanks apart; the last one is not padded.
QString table_text(const QList<QStringList>& rows)
{
    // A first pass over all the rows, the headings among them, finds the widths, as no line can be
    // padded before the widest cell is known.
    QList<int> widths;
    for (const QStringList& row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            // i rises by one at a time, so a single append is enough to make widths[i] exist.
            if (widths.size() <= i)
                widths.append(0);
            widths[i] = std::max(widths[i], int(row[i].size()));
        }
    }
    QString text;
    for (const QStringList& row : rows) {
        QString line;
        // With the heading "BUS PATH" (8 characters) as the widest cell, the path "1-2" is filled
        // up to 10. Leaving the last cell as it is avoids blanks at the line's end.
        for (int i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? row[i].leftJustified(widths[i] + 2) : row[i];
        text += line + QLatin1Char('\n');
    }
    return text;
}

// Each line is indented by itself, because a note may hold several: "a" and "b" on two lines come
// out as two indented lines, not one.
QString indented(const QString& lines)
{
    QString text;
    for (const QString& line : lines.split(QLatin1Char('\n')))
        text += QStringLiteral("    ") + line + QLatin1Char('\n');
    return text;
}

} // namespace

QString no_unit_line()
{
    return QStringLiteral("No unit is connected in its bootloader (USB 0483:df11).\n");
}

QString list_text(const QList<SurveyedUnit>& units, const FW_Info& carried)
{
    QString text = QStringLiteral("Carried firmware: %1, revision %2\n")
                       .arg(carried.product.displayName(), carried.revision);
    if (units.isEmpty())
        return text + no_unit_line();

    QList<QStringList> rows = {{QStringLiteral("SERIAL"), QStringLiteral("BUS PATH"),
                                QStringLiteral("PRODUCT"), QStringLiteral("INSTALLED"),
                                QStringLiteral("NEEDS")}};
    for (const SurveyedUnit& unit : units)
        rows.append(table_row(unit));
    text += QLatin1Char('\n') + table_text(rows);

    // What to do comes after the table, unit by unit, so that the columns stay readable.
    for (const SurveyedUnit& unit : units) {
        const StatusText advice = advice_of(unit, carried);
        QStringList notes;
        if (!unit.same_serial_as.isEmpty())
            notes << same_serial_note(unit);
        if (!advice.isEmpty())
            notes << advice.shown;
        if (!advice.isEmpty() && !unit.detail.isEmpty())
            notes << unit.detail;
        if (notes.isEmpty())
            continue;
        const QString label = unit_label(unit.serial, unit.path, !unit.same_serial_as.isEmpty());
        const QString state =
            unit.written_in_part ? QStringLiteral("written in part") : need_name(unit.need);
        text += QStringLiteral("\n%1 (%2):\n").arg(label, state);
        text += indented(notes.join(QLatin1Char('\n')));
    }
    return text;
}

QByteArray list_json(const QList<SurveyedUnit>& units, const FW_Info& carried)
{
    QJsonArray unit_array;
    for (const SurveyedUnit& unit : units)
        unit_array.append(unit_json(unit, carried));
    const QJsonObject root = report_root(carried_json(carried), unit_array);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
