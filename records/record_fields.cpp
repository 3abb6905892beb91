/*
 * Holds the one table that ties the members of an AttemptRecord to database columns. Each row
 * gives names, the part of the record, a kind, the column's type for SQLite and for PostgreSQL,
 * and two functions that read and set the member through a QVariant. Code that walks the table can
 * thus handle a record without naming its members. record_fields() makes the table once and shares
 * it; record_fields_of() picks the rows of one part out of it.
 */
#include "records/record_fields.h"

namespace {

// Reading and setting one member of the record, by its kind; the table below names them.
template <QString AttemptStart::*member> QVariant start_text(const AttemptRecord& record)
{
    // The member is a template argument, not a parameter, so each instance is an ordinary function
    // with the same signature and can stand in a table row.
    return record.start.*member;
}
template <QString AttemptStart::*member>
void set_start_text(AttemptRecord& record, const QVariant& value)
{
    // A null value becomes a null string here, so an absent text is no error.
    record.start.*member = value.toString();
}
template <QString AttemptEnd::*member> QVariant end_text(const AttemptRecord& record)
{
    return record.end.*member;
}
template <QString AttemptEnd::*member>
void set_end_text(AttemptRecord& record, const QVariant& value)
{
    record.end.*member = value.toString();
}
template <typename Number, Number AttemptEnd::*member>
QVariant end_number(const AttemptRecord& record)
{
    // Widened so that int and qint64 members both leave as the same QVariant type.
    return qint64(record.end.*member);
}
template <typename Number, Number AttemptEnd::*member>
void set_end_number(AttemptRecord& record, const QVariant& value)
{
    // Null or text that is no number gives 0, which then looks like a stored 0. For an int member
    // the value must fit an int, as the conversion does not check it.
    record.end.*member = Number(value.toLongLong());
}
// The phase times lie one level deeper, in end.phases, so end_number, which takes a member of
// AttemptEnd itself, cannot reach them.
template <qint64 PhaseTimes::*member> QVariant phase_ms(const AttemptRecord& record)
{
    return record.end.phases.*member;
}
template <qint64 PhaseTimes::*member>
void set_phase_ms(AttemptRecord& record, const QVariant& value)
{
    record.end.phases.*member = value.toLongLong();
}

QVariant started(const AttemptRecord& record)
{
    return record.start.started;
}
void set_started(AttemptRecord& record, const QVariant& value)
{
    // The value must already hold a date and time: a bare count of milliseconds does not convert
    // and would leave an invalid QDateTime.
    record.start.started = value.toDateTime();
}
QVariant ended(const AttemptRecord& record)
{
    return record.end.ended;
}
void set_ended(AttemptRecord& record, const QVariant& value)
{
    record.end.ended = value.toDateTime();
}
QVariant result(const AttemptRecord& record)
{
    // Goes through the record's result(), whereas set_result writes end.result directly. The
    // result is passed on as its name, not as the enum's number.
    return attempt_result_name(record.result());
}
void set_result(AttemptRecord& record, const QVariant& value)
{
    // Only this program's names are written; a damaged one reads as a failure.
    if (!attempt_result_from_name(value.toString(), &record.end.result))
        record.end.result = AttemptResult::failed;
}

// Short names for the table's rows. FieldKind::result is written out there because result is
// already the reading function above.
constexpr FieldPart start = FieldPart::start;
constexpr FieldPart end = FieldPart::end;
constexpr FieldKind text = FieldKind::text;
constexpr FieldKind number = FieldKind::number;

// clang-format off
QList<RecordField> make_fields()
{
    // The values are matched by position, and the order of the rows is the order both functions
    // below return. SQLite's INTEGER holds 64 bits but PostgreSQL's only 32, so the qint64 members
    // are BIGINT there while the int ones stay INTEGER. The id says NOT NULL for SQLite, which
    // otherwise allows nulls in a text primary key; PostgreSQL implies it. A row's reading and
    // setting functions must name the same member, which the compiler does not check.
    return {
    {"id", "id", start, text, "TEXT PRIMARY KEY NOT NULL", "TEXT PRIMARY KEY", 1,
     start_text<&AttemptStart::id>, set_start_text<&AttemptStart::id>},
    {"started", "started", start, FieldKind::time, "INTEGER NOT NULL", "TIMESTAMPTZ NOT NULL", 1,
     started, set_started},
    {"ended", "ended", end, FieldKind::time, "INTEGER NOT NULL", "TIMESTAMPTZ", 1,
     ended, set_ended},
    {"station", "station", start, text, "TEXT", "TEXT", 1,
     start_text<&AttemptStart::station>, set_start_text<&AttemptStart::station>},
    {"operator", "operator_name", start, text, "TEXT", "TEXT", 1,
     start_text<&AttemptStart::operator_name>, set_start_text<&AttemptStart::operator_name>},
    {"front_end", "front_end", start, text, "TEXT", "TEXT", 1,
     start_text<&AttemptStart::front_end>, set_start_text<&AttemptStart::front_end>},
    {"front_end_version", "front_end_version", start, text, "TEXT", "TEXT", 1,
     start_text<&AttemptStart::front_end_version>,
     set_start_text<&AttemptStart::front_end_version>},
    {"tool_version", "tool_version", start, text, "TEXT", "TEXT", 1,
     start_text<&AttemptStart::tool_version>, set_start_text<&AttemptStart::tool_version>},
    {"serial", "serial", start, text, "TEXT", "TEXT", 1,
     start_text<&AttemptStart::serial>, set_start_text<&AttemptStart::serial>},
    {"bus_path", "bus_path", start, text, "TEXT", "TEXT", 1,
     start_text<&AttemptStart::bus_path>, set_start_text<&AttemptStart::bus_path>},
    {"carried_revision", "carried_revision", start, text, "TEXT", "TEXT", 1,
     start_text<&AttemptStart::carried_revision>,
     set_start_text<&AttemptStart::carried_revision>},
    {"image_sha256", "image_sha256", start, text, "TEXT", "TEXT", 1,
     start_text<&AttemptStart::image_sha256>, set_start_text<&AttemptStart::image_sha256>},
    {"product", "product", end, text, "TEXT", "TEXT", 1,
     end_text<&AttemptEnd::product>, set_end_text<&AttemptEnd::product>},
    {"product_type", "product_type", end, number, "INTEGER", "INTEGER", 1,
     end_number<int, &AttemptEnd::product_type>, set_end_number<int, &AttemptEnd::product_type>},
    {"revision_before", "revision_before", end, text, "TEXT", "TEXT", 1,
     end_text<&AttemptEnd::revision_before>, set_end_text<&AttemptEnd::revision_before>},
    {"revision_after", "revision_after", end, text, "TEXT", "TEXT", 1,
     end_text<&AttemptEnd::revision_after>, set_end_text<&AttemptEnd::revision_after>},
    {"result", "result", end, FieldKind::result, "TEXT NOT NULL", "TEXT NOT NULL", 1,
     result, set_result},
    {"reason", "reason", end, text, "TEXT", "TEXT", 1,
     end_text<&AttemptEnd::reason>, set_end_text<&AttemptEnd::reason>},
    {"tool_exit_code", "tool_exit_code", end, number, "INTEGER", "INTEGER", 1,
     end_number<int, &AttemptEnd::tool_exit_code>,
     set_end_number<int, &AttemptEnd::tool_exit_code>},
    {"tool_words", "tool_words", end, text, "TEXT", "TEXT", 1,
     end_text<&AttemptEnd::tool_words>, set_end_text<&AttemptEnd::tool_words>},
    {"readback_sha256", "readback_sha256", end, text, "TEXT", "TEXT", 1,
     end_text<&AttemptEnd::readback_sha256>, set_end_text<&AttemptEnd::readback_sha256>},
    {"first_difference", "first_difference", end, number, "INTEGER", "BIGINT", 1,
     end_number<qint64, &AttemptEnd::first_difference>,
     set_end_number<qint64, &AttemptEnd::first_difference>},
    {"identify_ms", "identify_ms", end, number, "INTEGER", "BIGINT", 1,
     phase_ms<&PhaseTimes::identify_ms>, set_phase_ms<&PhaseTimes::identify_ms>},
    {"write_ms", "write_ms", end, number, "INTEGER", "BIGINT", 1,
     phase_ms<&PhaseTimes::write_ms>, set_phase_ms<&PhaseTimes::write_ms>},
    {"return_ms", "return_ms", end, number, "INTEGER", "BIGINT", 1,
     phase_ms<&PhaseTimes::return_ms>, set_phase_ms<&PhaseTimes::return_ms>},
    {"readback_ms", "readback_ms", end, number, "INTEGER", "BIGINT", 1,
     phase_ms<&PhaseTimes::readback_ms>, set_phase_ms<&PhaseTimes::readback_ms>},
    };
}
// clang-format on

} // namespace

// Times are an INTEGER in the local file, and the suffix tells their unit: "started" becomes
// "started_ms". The suffix follows the kind, not the name, so "write_ms", a number, stays as it
// is.
QString RecordField::local_column() const
{
    const QString name = QString::fromLatin1(column);
    return kind == FieldKind::time ? name + QStringLiteral("_ms") : name;
}

// The reference stays good until the program ends. C++ makes such a static once even when several
// threads arrive first together, and the const list is only read afterwards.
const QList<RecordField>& record_fields()
{
    // Made on first use: other files' constants are made from it.
    static const QList<RecordField> fields = make_fields();
    return fields;
}

// Copies the matching rows in table order, so that columns and values taken from the same list
// line up. For FieldPart::start it begins with id, started, station; for FieldPart::end with
// ended, product, product_type.
QList<RecordField> record_fields_of(FieldPart part)
{
    QList<RecordField> chosen;
    for (const RecordField& field : record_fields()) {
        if (field.part == part)
            chosen << field;
    }
    return chosen;
}
