// What a test server's two sides share. The tests of the Windows build run under Wine, where
// no program of this machine can be run and waited for: postgres_server_launcher (a program
// of this machine) starts the server, runs the test beside it and carries out what the test
// asks of the server through a control folder. A request is one file, a reply another; each
// is written beside its name and renamed into place, so neither side reads half of one.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace postgres_control {

// The user "vfu" logs in with it, from the password file only.
constexpr const char* password = "line-3-Secret!pw";

// What the launcher hands the test, in the test's (Windows) form.
constexpr const char* folder_variable = "VFU_TEST_POSTGRES_CONTROL";
constexpr const char* port_variable = "VFU_TEST_POSTGRES_PORT";
constexpr const char* passfile_variable = "VFU_TEST_POSTGRES_PASSFILE";

// Below the server's folder, beside the password file: the certificate authority that signed
// the server's certificate (for 127.0.0.1), and one that signed nothing of the server's.
constexpr const char* authority_file = "tls/authority.crt";
constexpr const char* other_authority_file = "tls/other-authority.crt";

inline QString address(int port, const QString& options)
{
    return QStringLiteral("postgresql://vfu@127.0.0.1:%1/records%2").arg(port).arg(options);
}

inline QString request_file(const QString& folder)
{
    return folder + QStringLiteral("/request");
}

inline QString reply_file(const QString& folder)
{
    return folder + QStringLiteral("/reply");
}

inline bool put(const QString& path, const QByteArray& content)
{
    const QString partial = path + QStringLiteral(".partial");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) < 0)
        return false;
    file.close();
    return QFile::rename(partial, path);
}

// The file's content, and the file gone; false while there is none.
inline bool take(const QString& path, QByteArray* content)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *content = file.readAll();
    file.close();
    return QFile::remove(path);
}

} // namespace postgres_control
