#pragma once

#include "records/attempt_record.h"

#include <QByteArray>
#include <QString>

// What "vfu history" prints of each record: a line for a person, a JSON object per line or a
// CSV row for scripts. The JSON keys and CSV columns are the same and documented in the README
// and docs/schema/vfu-history.schema.json.

// "2026-12-17T10:04:05Z  bench-3  3276365E3336 (1-2)  upgraded  B1 -> B2  14.2 s  reason"
QString history_line(const AttemptRecord& record);
// One compact JSON object and its line end.
QByteArray history_json_line(const AttemptRecord& record);
QString history_csv_header();
// One row and its line end; quoted as RFC 4180 has it.
QString history_csv_row(const AttemptRecord& record);
