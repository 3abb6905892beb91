// LocalPostgresServer: a PostgreSQL 15 server of the test's own, in a temporary folder, listening
// on a free loopback port, with a user "vfu" who logs in with a password (SCRAM) and a database
// "records" of theirs. The password is only in a PGPASSFILE of the fixture's own, mode 0600,
// as a station would keep it. As root the server's tools run as the postgres user, which
// refuses to run as root; the server can be stopped, killed (the postmaster and every backend,
// as a power cut would) and started again on the same data and port.
//
//   LocalPostgresServer server;
//   QVERIFY2(server.start(), qPrintable(server.error()));
//   qputenv("PGPASSFILE", server.passfile().toLocal8Bit());
//   ... postgresql://vfu@127.0.0.1:<port>/records ...
//   server.query("SELECT count(*) FROM unit_attempts")
#pragma once

#include "tests/support/postgres_control.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

class LocalPostgresServer
{
public:
    static constexpr const char* bin = "/usr/lib/postgresql/15/bin/";
    static constexpr const char* password = postgres_control::password;

    LocalPostgresServer() = default;
    ~LocalPostgresServer() { kill_hard(); }
    LocalPostgresServer(const LocalPostgresServer&) = delete;
    LocalPostgresServer& operator=(const LocalPostgresServer&) = delete;

    // Makes the cluster (once) and starts the server; false with error() set.
    bool start()
    {
        if (!folder.isValid())
            return fail(QStringLiteral("no temporary folder"));
        if (!made)
            return make();
        if (!tool(QStringLiteral("pg_ctl"),
                  {"-D", data(), "-l", folder.filePath("server.log"), "-w", "-t", "60", "-o",
                   QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off "
                                  "-c ssl=on -c ssl_cert_file=%3 -c ssl_key_file=%4")
                       .arg(port_)
                       .arg(sockets(), tls("server.crt"), tls("server.key")),
                   "start"}))
            return fail(QStringLiteral("the server does not start: ") + last_output + log());
        running = true;
        return true;
    }

    // As an administrator would: the server ends at once, without a checkpoint.
    bool stop()
    {
        if (!running)
            return true;
        running = false;
        if (!tool(QStringLiteral("pg_ctl"), {"-D", data(), "-m", "immediate", "-w", "stop"}))
            return fail(QStringLiteral("the server does not stop: ") + last_output);
        return true;
    }

    // The postmaster and every process of it end at once, in the middle of whatever they do;
    // the next start recovers from the journal.
    void kill_hard()
    {
        if (!running)
            return;
        running = false;
        QFile pidFile(data() + QStringLiteral("/postmaster.pid"));
        if (!pidFile.open(QIODevice::ReadOnly))
            return;
        const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toLongLong());
        pidFile.close();
        QList<pid_t> all = children(postmaster);
        all.prepend(postmaster);
        for (pid_t pid : all)
            ::kill(pid, SIGKILL);
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && std::any_of(all.cbegin(), all.cend(), alive))
            QThread::msleep(10);
        // A dead postmaster's pid may live on as a zombie that nobody reaps, which the next
        // start would take for a running server; the same holds for the socket's lock.
        QFile::remove(pidFile.fileName());
        const QString socket = QStringLiteral("%1/.s.PGSQL.%2").arg(sockets()).arg(port_);
        QFile::remove(socket + QStringLiteral(".lock"));
        QFile::remove(socket);
    }

    bool is_running() const { return running; }
    int port() const { return port_; }
    QString passfile() const { return folder.filePath("pgpass"); }
    QString authority() const { return folder.filePath(postgres_control::authority_file); }
    QString other_authority() const
    {
        return folder.filePath(postgres_control::other_authority_file);
    }
    QString address(const QString& options = QString()) const
    {
        return postgres_control::address(port_, options);
    }
    QString error() const { return failure; }

    // Runs sql as the server's superuser over its socket; the output, one line per row with
    // the columns separated by '|', or empty with error() set.
    QString query(const QString& sql, bool* ok = nullptr) const
    {
        QProcess psql;
        psql.start(QString::fromLatin1(bin) + QStringLiteral("psql"),
                   {"-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", sockets(), "-p",
                    QString::number(port_), "-U", "postgres", "-d", "records", "-c", sql});
        const bool done = psql.waitForFinished(60000) &&
                          psql.exitStatus() == QProcess::NormalExit && psql.exitCode() == 0;
        if (ok)
            *ok = done;
        if (!done)
            failure = QString::fromLocal8Bit(psql.readAllStandardError());
        return QString::fromUtf8(psql.readAllStandardOutput()).trimmed();
    }

private:
    static bool alive(pid_t pid)
    {
        QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        // "pid (name) S ...": a zombie (Z) or a dead task (X) holds nothing any more.
        const QByteArray line = status.readAll();
        const QByteArray state = line.mid(line.lastIndexOf(')') + 2, 1);
        return state != "Z" && state != "X";
    }

    static QList<pid_t> children(pid_t parent)
    {
        QList<pid_t> found;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const pid_t pid = pid_t(entry.toLongLong(&number));
            if (!number)
                continue;
            QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!status.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = status.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields.at(1).toLongLong() == parent)
                found << pid;
        }
        return found;
    }

    bool fail(const QString& words)
    {
        failure = words;
        return false;
    }

    QString data() const { return folder.filePath("data"); }
    QString tls(const QString& name) const { return folder.filePath("tls/" + name); }
    QString sockets() const { return folder.filePath("sockets"); }
    QString log() const
    {
        QFile file(folder.filePath("server.log"));
        // The end tells why the last start failed.
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().right(1500))
                                              : QString();
    }

    // Runs one of the server's tools, as postgres when the test runs as root.
    bool tool(const QString& name, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        const QString program = QString::fromLatin1(bin) + name;
        if (::geteuid() == 0)
            process.start(QStringLiteral("runuser"),
                          QStringList{"-u", "postgres", "--", program} + arguments);
        else
            process.start(program, arguments);
        const bool done = process.waitForFinished(120000) &&
                          process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        last_output = QString::fromLocal8Bit(process.readAll());
        if (process.error() == QProcess::FailedToStart)
            last_output =
                QStringLiteral("%1 cannot be run (is postgresql-15 installed?)").arg(program);
        return done;
    }

    static int free_port()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        int port = 0;
        if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&at), size) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&at), &size) == 0)
            port = ntohs(at.sin_port);
        if (s >= 0)
            ::close(s);
        return port;
    }

    // The line's certificate authority, the server's certificate from it (for 127.0.0.1, as
    // libpq's verify-full checks it), and another authority, made with openssl.
    bool make_certificates()
    {
        if (!QDir(folder.path()).mkpath(QStringLiteral("tls")))
            return fail(QStringLiteral("no folder for the certificates"));
        QFile extension(tls("server.ext"));
        if (!extension.open(QIODevice::WriteOnly) ||
            extension.write("subjectAltName=IP:127.0.0.1\n") < 0)
            return fail(QStringLiteral("the certificate's extension cannot be written"));
        extension.close();
        const QStringList key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                 "-nodes"};
        const QStringList self_signed = {"req", "-x509", "-days", "2"};
        const QList<QStringList> steps = {
            self_signed + key +
                QStringList{"-subj", "/CN=vfu test authority", "-keyout", tls("authority.key"),
                            "-out", authority()},
            QStringList{"req"} + key +
                QStringList{"-subj", "/CN=127.0.0.1", "-keyout", tls("server.key"), "-out",
                            tls("server.csr")},
            {"x509", "-req", "-in", tls("server.csr"), "-CA", authority(), "-CAkey",
             tls("authority.key"), "-CAcreateserial", "-days", "2", "-extfile", tls("server.ext"),
             "-out", tls("server.crt")},
            self_signed + key +
                QStringList{"-subj", "/CN=another authority", "-keyout", tls("other.key"), "-out",
                            other_authority()},
        };
        for (const QStringList& step : steps) {
            QProcess openssl;
            openssl.setProcessChannelMode(QProcess::MergedChannels);
            openssl.start(QStringLiteral("openssl"), step);
            if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
                openssl.exitCode() != 0)
                return fail(QStringLiteral("openssl %1 fails (is openssl installed?): %2")
                                .arg(step.first(), QString::fromLocal8Bit(openssl.readAll())));
        }
        // The server takes no key that others may read.
        if (!QFile::setPermissions(tls("server.key"), QFile::ReadOwner | QFile::WriteOwner))
            return fail(QStringLiteral("the server's key cannot be kept private"));
        return true;
    }

    bool make()
    {
        if (!QFileInfo::exists(QString::fromLatin1(bin) + QStringLiteral("initdb")))
            return fail(QStringLiteral("%1initdb is missing: the tests of the central store need "
                                       "postgresql-15 (scripts/common.sh installs it)")
                            .arg(QString::fromLatin1(bin)));
        port_ = free_port();
        if (port_ == 0)
            return fail(QStringLiteral("no free loopback port"));
        if (!QDir(folder.path()).mkpath(QStringLiteral("sockets")))
            return fail(QStringLiteral("no folder for the sockets"));
        if (!make_certificates())
            return false;
        // The server's folders and its key must be its own user's.
        if (::geteuid() == 0) {
            const passwd* postgres = ::getpwnam("postgres");
            if (!postgres)
                return fail(QStringLiteral("running as root, but there is no postgres user"));
            for (const QString& path :
                 {folder.path(), sockets(), tls(QString()), tls("server.crt"), tls("server.key")})
                if (::chown(QFile::encodeName(path).constData(), postgres->pw_uid,
                            postgres->pw_gid) != 0)
                    return fail(QStringLiteral("%1 cannot be given to postgres").arg(path));
        }
        if (!tool(QStringLiteral("initdb"),
                  {"-D", data(), "-U", "postgres", "-A", "trust", "--no-sync", "-E", "UTF8"}))
            return fail(QStringLiteral("initdb fails: ") + last_output);
        // The superuser through the socket only; everyone else over TCP, encrypted, with a
        // password.
        QFile hba(data() + QStringLiteral("/pg_hba.conf"));
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            hba.write("local all postgres trust\n"
                      "hostssl all all 127.0.0.1/32 scram-sha-256\n"
                      "hostnossl all all 127.0.0.1/32 reject\n") < 0)
            return fail(QStringLiteral("pg_hba.conf cannot be written"));
        hba.close();
        made = true;
        if (!start())
            return false;
        bool ok = false;
        const QStringList setup = {
            QStringLiteral("CREATE ROLE vfu LOGIN PASSWORD '%1'").arg(password),
            QStringLiteral("CREATE DATABASE records OWNER vfu"),
        };
        for (const QString& sql : setup) {
            QProcess create;
            create.start(QString::fromLatin1(bin) + QStringLiteral("psql"),
                         {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", sockets(), "-p",
                          QString::number(port_), "-U", "postgres", "-d", "postgres", "-c", sql});
            ok = create.waitForFinished(60000) && create.exitCode() == 0;
            if (!ok)
                return fail(sql.section(' ', 0, 1) + QStringLiteral(" fails: ") +
                            QString::fromLocal8Bit(create.readAllStandardError()));
        }
        QFile pgpass(passfile());
        if (!pgpass.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            pgpass.write(
                QStringLiteral("127.0.0.1:%1:records:vfu:%2\n").arg(port_).arg(password).toUtf8()) <
                0 ||
            !pgpass.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
            return fail(QStringLiteral("the password file cannot be written"));
        return true;
    }

    QTemporaryDir folder;
    bool made = false;
    bool running = false;
    int port_ = 0;
    QString last_output;
    mutable QString failure;
};
