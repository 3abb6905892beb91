#pragma once

#include "base/status_texts.h"
#include "device/device_info.h"
#include "dfu/device_operations.h"
#include "dfu/download_outcome.h"
#include "dfu/unit_problem.h"
#include "records/attempt_record.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>

struct AttemptVerdict;
class RecordSender;
class RecordStore;
class SM_A;
struct IdentifiedUnit;

// The record of each attempt on a unit in the window: an upgrade with its read-back, or the
// verification of a unit that holds the carried firmware. It follows the worker's signals in
// the worker's own thread, so the database is never written from the window's thread and a
// unit never waits for the window. Nothing is logged unless records cannot be kept.
class WindowRecords : public QObject
{
public:
    // common holds what every record of the program shares. The store is opened at the first
    // attempt, in the worker's thread. sender (when given) is told of each record that ends,
    // to take it to the central store.
    WindowRecords(SM_A* worker, QString firmware_path, QString upload_path, AttemptStart common,
                  std::unique_ptr<RecordStore> store, RecordSender* sender = nullptr);
    // After the worker has ended: an attempt still open ends as interrupted.
    ~WindowRecords() override;

private:
    enum class Stage
    {
        none,               // no attempt open
        writing,            // the download runs
        waiting_for_return, // written; the unit has not been identified since
        reading_back,
    };

    void identifying();
    void identified(const IdentifiedUnit& unit);
    void problem_found(UnitProblem problem, const QString& detail);
    void downloading();
    void downloaded(const DownloadOutcome& outcome);
    void reading_back();
    void read_back(ReadBackVerdict verdict);
    // The record's fields as the step's verdict sets them; a verdict that ends ends the attempt.
    void take(const AttemptVerdict& verdict);

    void begin();
    void finish(AttemptResult result, const QString& reason = QString());
    bool store_ready();

    const QString firmware_path;
    const QString upload_path;
    const AttemptStart common;
    std::unique_ptr<RecordStore> store;
    RecordSender* const sender;
    bool store_failed = false;

    Stage stage = Stage::none;
    bool written = false; // the open attempt wrote the unit
    QString id;
    QString serial; // the open attempt's unit
    AttemptEnd end;
    QString identified_serial;  // the last identification's
    DeviceInfo identified_info; // the last identification's
    qint64 identify_ms = -1;
    StatusText protection; // why a protected flash failed the next read-back
    QElapsedTimer identify_timer;
    QElapsedTimer phase_timer;
};
