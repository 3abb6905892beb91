#pragma once

#include "records/attempt_record.h"
#include "records/history_filter.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The records of this user's attempts on units, one SQLite file shared by the window program
// and vfu. Records are only added, never changed or removed: an attempt leaves its start when
// it starts and its end when it ends, so one cut short by a crash or a power cut still shows
// (as interrupted). One store may be used from several threads at once; each call uses a
// connection of its own, and writes take turns.
class RecordConnection;

class RecordStore
{
public:
    // The user's data folder + "/vantelo-firmware-upgrade/records.sqlite".
    static QString default_path();

    explicit RecordStore(QString path = default_path());
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Makes the folder and the file when missing and brings the tables up to this program's
    // version. False with error() set; a file that is no records file, or of a newer version,
    // is left as it is.
    bool open();
    bool is_open() const;

    // Why records are not kept (or read), for the user: "Records are not kept: <file>:
    // <cause>". Empty while nothing failed.
    QString error() const;
    // The same without its first words: "<file>: <cause>".
    QString error_detail() const;

    // On the disk before they return. begin() fills in what the start leaves empty (id, time,
    // station); finish() fails for an attempt that was not begun or has ended already.
    bool begin(AttemptStart& start);
    bool finish(const QString& id, const AttemptEnd& end);
    // Notes that the central store has the record; a second note of the same is no error.
    bool mark_sent(const QString& id);
    // The same for many, in one transaction: the sender's batches would otherwise wait for the
    // disk once per record. An id without a start is passed over.
    bool mark_sent(const QStringList& ids);

    // The records that wait for the central store: ended or interrupted, and not sent yet.
    // A running attempt has not ended, so it does not wait yet. Oldest first; *ok as for
    // records().
    QList<AttemptRecord> waiting(bool* ok = nullptr) const;

    // A setting that both programs share, such as where records go centrally. Setting one
    // adds a row; the latest row wins, and an empty value clears it. setting() is empty for
    // one that was never set or was cleared; *ok (when given) is false when the file could
    // not be read, with error() set.
    bool set_setting(const QString& name, const QString& value);
    QString setting(const QString& name, bool* ok = nullptr) const;

    // Oldest first. *ok (when given) is false when the file could not be read, with error()
    // set; the list is then empty.
    QList<AttemptRecord> records(const HistoryFilter& filter = {}, bool* ok = nullptr) const;

    QString path() const;

private:
    bool failed(const QString& words, const QString& cause) const;
    // Whether the store was opened and connection reaches its file; false with error() set,
    // its first words being words.
    bool connect(RecordConnection& connection, const QString& words) const;
    // The rows that the statement added; -1 when it failed, with error() set.
    int write(const QString& statement, const QVariantList& values);
    // Runs statement once for each list of values, all in one transaction; false with error()
    // set, and then none of them is written.
    bool write_all(const QString& statement, const QList<QVariantList>& rows);
    // Whether statement, a select by one bound id, finds a row.
    bool has_row(const QString& statement, const QString& id) const;

    const QString file;
    mutable QMutex state_lock; // guards opened and failure
    bool opened = false;
    mutable QString failure_words;
    mutable QString failure;
    QMutex write_lock; // one write at a time from this process
};
