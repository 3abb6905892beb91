#include "records/record_connection.h"

#include <QAtomicInteger>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Another process may hold the file for a moment (vfu history reading during vfu watch).
const QString connect_options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000");

QAtomicInteger<quint64> connections_made;

// SQLite's words for the failures a user can do something about, in the user's terms.
QString plain_cause(const QSqlError& error)
{
    QString text = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    if (text.contains(QLatin1String("file is not a database")))
        return QStringLiteral("it is no records database (damaged, or another file); it is left "
                              "as it is");
    if (text.contains(QLatin1String("readonly database")))
        return QStringLiteral("it may not be written (a read-only file or folder)");
    if (text.contains(QLatin1String("unable to open database file")))
        return QStringLiteral("it cannot be opened (the folder may not be written, or the file "
                              "may not be read)");
    if (text.contains(QLatin1String("malformed")))
        return QStringLiteral("the file is damaged; it is left as it is");
    return text;
}

} // namespace

RecordConnection::RecordConnection(const QString& path)
    : name(QStringLiteral("vfu-records-%1").arg(connections_made.fetchAndAddRelaxed(1))), path(path)
{
}

RecordConnection::~RecordConnection()
{
    if (db.isValid())
        db.close();
    // The connection may only go once nothing refers to it any more.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

bool RecordConnection::open()
{
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(connect_options);
    if (!db.open()) {
        failure = plain_cause(db.lastError());
        return false;
    }
    // FULL: a commit is on the disk, also through a power cut, before the call returns.
    return run(QStringLiteral("PRAGMA synchronous = FULL")) &&
           run(QStringLiteral("PRAGMA foreign_keys = ON"));
}

bool RecordConnection::run(QSqlQuery& query, const QString& statement, const QVariantList& values)
{
    if (!query.prepare(statement)) {
        failure = plain_cause(query.lastError());
        return false;
    }
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        failure = plain_cause(query.lastError());
        return false;
    }
    return true;
}

bool RecordConnection::run(const QString& statement, const QVariantList& values)
{
    QSqlQuery query(db);
    return run(query, statement, values);
}

bool RecordConnection::read_to_end(const QSqlQuery& query)
{
    if (!query.lastError().isValid())
        return true;
    failure = plain_cause(query.lastError());
    return false;
}
