#pragma once

#include <QString>
#include <QStringList>

// Where records go centrally: a PostgreSQL server, written as
// postgresql://user@host:port/database?sslmode=require. It never holds a password, which
// libpq finds in its usual places (~/.pgpass, PGPASSFILE, PGPASSWORD, a service file), so that
// nothing the programs keep or print can give one away.
class CentralAddress
{
public:
    // The name under which RecordStore keeps the address among its settings.
    static const QString setting_name;

    // False with *error set (in words for the user, never repeating the text, which may hold
    // a password) for text that is no such address.
    static bool parse(const QString& text, CentralAddress* address, QString* error);

    QString host;
    int port = 5432;
    QString database;
    QString user; // empty: libpq's default, the system user's name
    // libpq's connection options, "name=value" each: sslmode, connect_timeout and the like.
    QStringList options;

    // The address as it is kept and shown: canonical, and never with a password.
    QString text() const;
    // options for Qt's PostgreSQL driver, separated by ';', with connect_timeout as given or
    // timeout_s (libpq takes 2 s at the least), and a bound on how long sent data may go
    // unanswered.
    QString connect_options(int timeout_s) const;
};
