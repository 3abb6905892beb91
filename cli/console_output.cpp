/*
 * Writes vfu's output, flushing after each write, and decides on colour and on how a failure is
 * reported. set_json_output() and set_json_carried() store state that fail() reads later, so they
 * affect only the failures that come after them.
 */
#include "cli/console_output.h"

#include "cli/exit_codes.h"
#include "cli/report_fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

bool json_output = false;
QJsonValue json_carried;

QByteArray failure_json(const QString& problem)
{
    // Builds on the same root as a report, with an empty array, and adds "error".
    QJsonObject root = report_root(json_carried, QJsonArray());
    root.insert(QStringLiteral("error"), problem);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool is_terminal()
{
#ifdef Q_OS_WIN
    // The lines are redrawn with VT sequences, which a Windows console takes only once asked
    // to; one that refuses (before Windows 10) gets plain lines, as a log does.
    if (_isatty(_fileno(stdout)) == 0)
        return false;
    // The current mode is read first so that its other flags survive when the VT flag is added.
    const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(console, &mode) &&
           SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
#else
    return isatty(fileno(stdout)) != 0;
#endif
}

} // namespace

void write_out(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void write_err(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void set_json_output(bool json)
{
    json_output = json;
}

void set_json_carried(const FW_Info& carried)
{
    // An invalid header resets the value to null.
    json_carried = carried.valid ? QJsonValue(carried_json(carried)) : QJsonValue();
}

int fail(const QString& problem)
{
    std::fprintf(stderr, "vfu: %s\n", qUtf8Printable(problem));
    if (json_output)
        write_out(failure_json(problem));
    return exit_failure;
}

bool stdout_is_terminal()
{
    // Worked out once per run, as the check may change the console's mode; "dumb" is tested first
    // and leaves the mode alone.
    static const bool terminal = qgetenv("TERM") != QByteArrayLiteral("dumb") && is_terminal();
    return terminal;
}

QString coloured_result(const QString& result)
{
    // A NO_COLOR that is set but empty counts as unset.
    if (!stdout_is_terminal() || !qEnvironmentVariableIsEmpty("NO_COLOR"))
        return result;
    const char* colour = "32"; // green
    if (result == QLatin1String("failed") || result == QLatin1String("cut"))
        colour = "31";
    else if (result == QLatin1String("refused"))
        colour = "33";
    // The sequences add nine characters that take no room on screen, so any padding by size() has
    // to allow for them.
    return QStringLiteral("\033[%1m%2\033[0m").arg(QLatin1String(colour), result);
}
