// postgres_server_launcher <program> [arguments...]: runs a test of the Windows build (the
// program: wine and the test) beside a PostgreSQL server of this machine, and carries out what
// the test asks of the server through a control folder (postgres_control.h): start, stop,
// kill, query. The server goes when the test ends; the exit code is the test's.
#include "tests/support/local_postgres_server.h"
#include "tests/support/postgres_control.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {

// Wine's drive Z: is this machine's root.
QString windows_form(const QString& path)
{
    return QStringLiteral("Z:") + path;
}

// Carries out one request; the reply's first line says whether it was done.
QByteArray carry_out(LocalPostgresServer& server, const QByteArray& request)
{
    const int end = request.indexOf('\n');
    const QByteArray what = end < 0 ? request : request.left(end);
    bool done = false;
    QString output;
    if (what == "start")
        done = server.is_running() || server.start();
    else if (what == "stop")
        done = server.stop();
    else if (what == "kill") {
        server.kill_hard();
        done = true;
    } else if (what == "query")
        output = server.query(QString::fromUtf8(request.mid(end + 1)), &done);
    else
        return "failed\nno such request: " + what;
    if (!done)
        output = server.error();
    return (done ? "ok\n" : "failed\n") + output.toUtf8();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QStringList command = app.arguments().mid(1);
    if (command.isEmpty()) {
        err << "usage: postgres_server_launcher <program> [arguments...]\n";
        return 64;
    }
    LocalPostgresServer server;
    QTemporaryDir control;
    if (!control.isValid() || !server.start()) {
        err << "postgres_server_launcher: " << server.error() << '\n';
        return 1;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(postgres_control::folder_variable, windows_form(control.path()));
    environment.insert(postgres_control::port_variable, QString::number(server.port()));
    environment.insert(postgres_control::passfile_variable, windows_form(server.passfile()));

    QProcess test;
    test.setProcessEnvironment(environment);
    test.setProcessChannelMode(QProcess::ForwardedChannels);
    test.setInputChannelMode(QProcess::ForwardedInputChannel);
    QTimer requests;
    QObject::connect(&requests, &QTimer::timeout, [&] {
        QByteArray request;
        if (postgres_control::take(postgres_control::request_file(control.path()), &request))
            postgres_control::put(postgres_control::reply_file(control.path()),
                                  carry_out(server, request));
    });
    QObject::connect(&test, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                     [&](int code, QProcess::ExitStatus status) {
                         app.exit(status == QProcess::NormalExit ? code : 1);
                     });
    QObject::connect(&test, &QProcess::errorOccurred, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            err << "postgres_server_launcher: " << command.first() << " cannot be run\n";
            app.exit(1);
        }
    });
    requests.start(5);
    test.start(command.first(), command.mid(1));
    return app.exec();
}
