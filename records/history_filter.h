#pragma once

#include "records/attempt_record.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Which records RecordStore::records() gives; an empty filter gives them all.
struct HistoryFilter
{
    QString serial;  // empty: every unit; otherwise this serial in any case
    QDateTime since; // invalid: all; otherwise the attempts started at or after it
    std::optional<AttemptResult> result;
    bool unsent_only = false; // only those the central store does not have yet
};
