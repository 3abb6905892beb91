// Records as a line of three stations leaves them in a week: every result, the reasons of
// base/status_texts in English as the records keep them, the tool's words that the fault
// campaigns bring out of dfu-util, and phase times around the unit's own pace. The same seed
// gives the same records; written through RecordStore as the programs write them (an
// interrupted attempt is begun and never ended, and reads as interrupted, its start being long
// before this process began).
#pragma once

#include "records/attempt_record.h"

#include <QDateTime>
#include <QList>
#include <QString>

class RecordStore;

struct GeneratedRecords
{
    int attempts = 1000;
    quint32 seed = 1;
    QDateTime from = QDateTime(QDate(2026, 12, 14), QTime(0, 0), Qt::UTC);
    int days = 7;
};

// The records, oldest first; an interrupted one has no end (ended is false).
QList<AttemptRecord> generated_records(const GeneratedRecords& settings);

// Writes them into store (opened); false with *cause set.
bool write_generated_records(RecordStore& store, const GeneratedRecords& settings, QString* cause);
// The week's attempts (the default settings but their number) in the records file at path,
// which it opens or makes; false with *cause set.
bool write_generated_records(const QString& path, int attempts, QString* cause);
