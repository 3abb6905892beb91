#pragma once

#include "device/device_info.h"
#include "records/attempt_record.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>

class RecordSender;
class RecordStore;
class SM_A;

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
    WindowRecords(SM_A* worker, QString firmwarePath, QString uploadPath, AttemptStart common,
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
    void identified();
    void downloading();
    void downloaded();
    void reading_back();
    void read_back(bool matches);
    void not_read_back();

    void begin();
    void finish(AttemptResult result, const QString& reason = QString());
    bool store_ready();

    SM_A* const worker;
    const QString firmware_path;
    const QString upload_path;
    const AttemptStart common;
    std::unique_ptr<RecordStore> store;
    RecordSender* const sender;
    bool store_failed = false;

    Stage stage = Stage::none;
    bool written = false; // the open attempt wrote the unit
    QString id;
    QString serial;
    AttemptEnd end;
    DeviceInfo identified_info; // the last identification's
    qint64 identify_ms = -1;
    QString protection_reason; // why a protected flash failed the next read-back, in English
    QElapsedTimer identify_timer;
    QElapsedTimer phase_timer;
};
