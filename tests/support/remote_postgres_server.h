// RemotePostgresServer: the server of a test under Wine, which postgres_server_launcher started
// on this machine before the test and carries on (the user "vfu", the database "records", the
// password file). The same calls as LocalPostgresServer's; each is a request to the launcher.
#pragma once

#include "tests/support/postgres_control.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QThread>

class RemotePostgresServer
{
public:
    static constexpr const char* password = postgres_control::password;

    // The first start is the launcher's own; later ones start the server again.
    bool start()
    {
        if (started_once)
            return ask("start");
        started_once = true;
        if (folder().isEmpty() || port() == 0)
            return fail(QStringLiteral("no server: the test runs under Wine without "
                                       "postgres_server_launcher"));
        return true;
    }

    bool stop() { return ask("stop"); }
    void kill_hard() { ask("kill"); }

    int port() const { return qEnvironmentVariableIntValue(postgres_control::port_variable); }
    QString passfile() const { return qEnvironmentVariable(postgres_control::passfile_variable); }
    QString address(const QString& options = QString()) const
    {
        return postgres_control::address(port(), options);
    }
    QString authority() const { return beside_passfile(postgres_control::authority_file); }
    QString other_authority() const
    {
        return beside_passfile(postgres_control::other_authority_file);
    }
    QString error() const { return failure; }

    QString query(const QString& sql, bool* ok = nullptr) const
    {
        QString output;
        const bool done = ask("query", sql, &output);
        if (ok)
            *ok = done;
        return done ? output : QString();
    }

private:
    QString beside_passfile(const char* name) const
    {
        return QFileInfo(passfile()).dir().filePath(QString::fromLatin1(name));
    }

    static QString folder() { return qEnvironmentVariable(postgres_control::folder_variable); }

    // One request and its reply: "ok" or "failed" on the first line, then the output.
    bool ask(const char* what, const QString& sql = QString(), QString* output = nullptr) const
    {
        QByteArray request(what);
        if (!sql.isEmpty())
            request += '\n' + sql.toUtf8();
        if (!postgres_control::put(postgres_control::request_file(folder()), request))
            return fail(QStringLiteral("the request cannot be written into ") + folder());
        QByteArray reply;
        QDeadlineTimer deadline(180000);
        while (!postgres_control::take(postgres_control::reply_file(folder()), &reply)) {
            if (deadline.hasExpired())
                return fail(QStringLiteral("postgres_server_launcher does not answer ") + what);
            QThread::msleep(5);
        }
        const int end = reply.indexOf('\n');
        const QString rest = QString::fromUtf8(end < 0 ? QByteArray() : reply.mid(end + 1));
        if (reply.left(end) != "ok")
            return fail(rest);
        if (output)
            *output = rest;
        return true;
    }

    bool fail(const QString& words) const
    {
        failure = words;
        return false;
    }

    bool started_once = false;
    mutable QString failure;
};
