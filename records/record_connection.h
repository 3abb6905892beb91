#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

class QSqlQuery;

// A connection to the records file for one piece of work in the calling thread. Qt's
// connections belong to the thread that made them and the unit jobs run in threads that come
// and go, so none is kept: each piece of work opens its own under a name of its own, and the
// connection is removed again when it goes.
class RecordConnection
{
public:
    explicit RecordConnection(const QString& path);
    ~RecordConnection();
    RecordConnection(const RecordConnection&) = delete;
    RecordConnection& operator=(const RecordConnection&) = delete;

    // Opens the file (made when it is missing) with the settings that every use needs: a
    // wait for another process's lock and every commit on the disk before it returns. False
    // with cause() set.
    bool open();
    QSqlDatabase& database() { return db; }

    // Prepares statement, binds values to its '?' in order and runs it; false with cause()
    // set. Values are always bound, never written into the statement.
    bool run(QSqlQuery& query, const QString& statement, const QVariantList& values = {});
    bool run(const QString& statement, const QVariantList& values = {});

    // After the rows of a query were read: false with cause() set when reading them failed
    // (a file damaged in its middle).
    bool read_to_end(const QSqlQuery& query);

    // Why the last call failed, in words for the user.
    QString cause() const { return failure; }

private:
    QString name;
    QString path;
    QSqlDatabase db;
    QString failure;
};
