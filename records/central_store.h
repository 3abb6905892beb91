#pragma once

#include "records/attempt_record.h"
#include "records/central_address.h"

#include <QList>
#include <QString>

class RecordStore;

// The server's words as one line for a message: libpq gives them in several lines (a message,
// then its hint, indented, and one such message per address it tried). Each line's blanks are
// made single and the lines joined by "; ", or by a blank after a line that ends in a stop or a
// comma of its own.
QString one_line_server_words(const QString& text);

// Opens Qt's connection called name to the server at address, as the store does (with no
// password: libpq finds it), and keeps the server's notices to itself. False with *cause set
// in words for the user; the caller removes the connection (QSqlDatabase::removeDatabase) in
// either case.
bool open_central_connection(const CentralAddress& address, int timeout_s, const QString& name,
                             QString* cause);

// The records of a line of stations on one PostgreSQL server: one table of attempts, made on
// first use, a row per record. A record sent twice (its note that it was sent lost with a
// crash, or the server gone before it answered) stays one row. A store belongs to the thread
// that made it, as Qt's connections do; it keeps its connection until a send fails.
class CentralStore
{
public:
    // Whether this build can reach such a server at all; *cause (when given) says why not.
    static bool available(QString* cause = nullptr);

    // timeout_s: how long a connection may take to be made, when the address does not say.
    explicit CentralStore(CentralAddress address, int timeout_s = 5);
    ~CentralStore();
    CentralStore(const CentralStore&) = delete;
    CentralStore& operator=(const CentralStore&) = delete;

    // Sends the records in one transaction: the server has all of them or none. Only ended or
    // interrupted ones belong here. False with error() set.
    bool send(const QList<AttemptRecord>& records);

    // Sends what waits in local, batch by batch, and notes each batch as sent there once the
    // server has it. The number sent; -1 with error() set when the server (or local) failed:
    // the batches before stay sent, the rest waits. With nothing waiting it still connects.
    int send_waiting(RecordStore& local);

    // Why the last call failed: the server's words or the local store's, never a password.
    QString error() const { return failure; }

private:
    bool connect();
    void disconnect();
    bool fail(const QString& cause);

    const CentralAddress address;
    const int timeout_s;
    const QString name;
    bool connected = false;
    QString failure;
};
