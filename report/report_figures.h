#pragma once

#include "records/attempt_record.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <array>
#include <vector>

// Which records a report counts: those started in [since, until) at the station, each bound
// left out when invalid or empty.
struct ReportFilter
{
    QDateTime since;
    QDateTime until;
    QString station;
};

constexpr int result_count = int(AttemptResult::running) + 1;
constexpr int phase_count = 4;

// The attempts of each result, in the order of AttemptResult.
struct ResultCounts
{
    std::array<qint64, result_count> of{};

    qint64& operator[](AttemptResult result) { return of[size_t(result)]; }
    qint64 operator[](AttemptResult result) const { return of[size_t(result)]; }
    qint64 total() const;
};

// Whether an attempt left the unit with the carried firmware, checked byte for byte.
bool ended_whole(AttemptResult result);

// What one record brings to a report: the few fields that it counts, nothing more.
struct ReportRow
{
    qint64 started_ms = 0;
    QString station;
    QString serial;
    QString bus_path;
    AttemptResult result = AttemptResult::failed;
    QString reason;     // read only for an attempt that did not end whole
    QString tool_words; // likewise
    std::array<qint64, phase_count> phase_ms{-1, -1, -1, -1}; // identify, write, return, read back
};

// A unit whose last attempt in the period did not end whole.
struct UnitToLookAt
{
    QString serial;
    QDateTime started;
    QString station;
    QString bus_path;
    AttemptResult result = AttemptResult::failed;
    QString reason;
    QString tool_words;
};

// The first attempts on the units first seen at one station, and how many of them ended whole.
struct StationYield
{
    qint64 units = 0;
    qint64 first_pass = 0;
};

// Everything a report shows, counted from the records of its period.
struct ReportFigures
{
    qint64 attempts = 0;
    qint64 units = 0;
    ResultCounts results;
    qint64 first_pass_units = 0;   // units whose first attempt in the period ended whole
    qint64 busiest_hour_units = 0; // distinct units in the clock hour (UTC) with the most
    QDateTime busiest_hour;        // its start; invalid without attempts
    QDateTime first_started;       // of the first and last attempt counted
    QDateTime last_started;
    QMap<qint64, ResultCounts> per_hour; // by the hour's start, ms since the epoch, UTC
    QMap<QString, StationYield> stations;
    QMap<QString, qint64> reasons; // of the failed, cut and refused attempts
    // The milliseconds of each phase that was reached, by station.
    QMap<QString, std::array<std::vector<qint32>, phase_count>> phases;
    // The failed, cut and interrupted attempts by station and bus path ("bench-1 1-2").
    QMap<QString, ResultCounts> ports;
    QList<UnitToLookAt> to_look_at; // by the time of their last attempt
    QMap<QString, QString> carried; // revision -> the image's SHA-256

    double first_pass_yield() const;
};

// Counts rows in one pass, oldest first, keeping per unit only what its first and last
// attempts need.
class FigureCounter
{
public:
    void add(const ReportRow& row);
    // The figures; the counter is spent.
    ReportFigures finish();

private:
    struct UnitState
    {
        UnitToLookAt last;
    };

    void count_hour(const ReportRow& row);

    ReportFigures figures;
    QHash<QString, UnitState> units;
    qint64 hour = -1;
    QSet<QString> hour_units;
};
