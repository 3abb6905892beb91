#pragma once

#include "records/attempt_record.h"

#include <QList>
#include <QString>
#include <QVariant>

// Every field of an attempt's record, once: the local file's tables, the line's central table,
// vfu history's JSON and CSV and the published JSON schema are made from (or checked against)
// this table. A new field is one row here, with the local schema version that adds it, and
// that version's step (records/record_schema.cpp).

enum class FieldKind
{
    text,   // a QString; empty when not known
    number, // a qint64; -1 when not known
    time,   // a QDateTime in UTC; invalid when not known
    result, // the attempt's result name (AttemptRecord::result())
};

enum class FieldPart
{
    start, // written when the attempt starts (local table attempt_starts)
    end,   // written when it ends (attempt_ends); not known while it runs
};

struct RecordField
{
    const char* name; // in the JSON and the CSV header
    // In the central table, and in the local tables, where a time's column holds milliseconds
    // since the epoch and its name ends in "_ms" (local_column()).
    const char* column;
    FieldPart part;
    FieldKind kind;
    const char* sqlite_type;   // the local column's declaration
    const char* postgres_type; // the central column's declaration
    int since_version;         // the local schema version that added it
    // The field's value (QString, qint64 or QDateTime, by kind), and setting it from one.
    QVariant (*get)(const AttemptRecord& record);
    void (*set)(AttemptRecord& record, const QVariant& value);

    QString local_column() const;
};

// In the order of the JSON's keys and the CSV's columns (the derived keys, such as the
// seconds, are the history's own).
const QList<RecordField>& record_fields();

// The fields of one part, in the table's order.
QList<RecordField> record_fields_of(FieldPart part);
