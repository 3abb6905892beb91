#include "dfu/process_runner.h"

#include "device/byte_fields.h"

#include "dfu/own_group_process.h"
#include "dfu/progress_reader.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <atomic>

namespace {

// The process ids of the children that run now. Several units may be handled side by side,
// each from a thread of its own, and the shutdown reads the set from another thread still.
QMutex running_mutex;
QSet<qint64> running_pids;

// Which runs of this process overlap: every run counts, a listing too, since a listing opens
// each unit it finds for a moment.
QMutex overlap_mutex;
int runs_in_progress = 0;
quint64 runs_begun = 0;

// Spans one run from before its child starts until after it has ended.
class RunOverlap
{
public:
    RunOverlap()
    {
        QMutexLocker lock(&overlap_mutex);
        others_at_start = runs_in_progress > 0;
        ++runs_in_progress;
        ticket = ++runs_begun;
    }
    ~RunOverlap()
    {
        QMutexLocker lock(&overlap_mutex);
        --runs_in_progress;
    }
    RunOverlap(const RunOverlap&) = delete;
    RunOverlap& operator=(const RunOverlap&) = delete;

    // Whether another run was in progress when this one began or has begun since.
    bool overlapped() const
    {
        QMutexLocker lock(&overlap_mutex);
        return others_at_start || runs_begun != ticket;
    }

private:
    bool others_at_start = false;
    quint64 ticket = 0;
};

// The tool could not open the named unit, and one of our other runs may have held it.
bool held_by_our_runs(const ProcessResult& result)
{
    return result.exitCode != 0 && result.others_overlapped &&
           !devices_refusing_access(result.errors).isEmpty();
}

bool names_unit(const UnitSelector& unit)
{
    return !unit.serial.isEmpty() || !unit.path.isEmpty();
}

ProcessResult run_child(int command, const QStringList& extra_arguments, const UnitSelector& unit,
                        const ProgressReport& report, ListingLog listing_log);

} // namespace

QList<int> devices_refusing_access(const QString& errors)
{
    static const QRegularExpression pattern(QStringLiteral(
        "Cannot open DFU device 0483:df11 found on devnum (\\d+) \\(LIBUSB_ERROR_ACCESS\\)"));
    QList<int> devnums;
    for (auto matches = pattern.globalMatch(errors); matches.hasNext();)
        devnums << matches.next().captured(1).toInt();
    return devnums;
}

namespace {

// Whether the last listing could not be started: the listing runs at every poll, so its
// "Failed to start" line is written only when the failure begins.
std::atomic<bool> listing_start_failing{false};

// Publishes the child's process id for as long as the run lasts. Under the lock, a child is
// never killed once its run has been taken off the set.
class RunningChild
{
public:
    explicit RunningChild(const QProcess& process) : pid(process.processId())
    {
        QMutexLocker lock(&running_mutex);
        running_pids.insert(pid);
    }
    ~RunningChild()
    {
        QMutexLocker lock(&running_mutex);
        running_pids.remove(pid);
    }
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

private:
    const qint64 pid;
};

// The tool may write binary garbage after a NUL; only the text before it counts.
QString decode_read(const QByteArray& bytes)
{
    return QString::fromUtf8(text_before_nul(bytes));
}

QString read_errors(QProcess& process)
{
    return decode_read(process.readAllStandardError());
}

void report_failed_start(int command, const QString& program, const QProcess& process)
{
    const bool already_reported = command == cmd_list && listing_start_failing.exchange(true);
    if (!already_reported)
        qInfo() << "Failed to start" << program << ":" << process.errorString();
}

// Standard output as it arrives: the whole text for the result, and the progress bars for
// whoever follows the run.
class OutputSink
{
public:
    explicit OutputSink(const ProgressReport& report) : reader(report) {}
    // The tool may write binary garbage after a NUL; only the text before it counts, in each
    // read: what a later read brings is the tool's again.
    void take(QProcess& process)
    {
        const QByteArray bytes = process.readAllStandardOutput();
        text_bytes += text_before_nul(bytes);
        reader.feed(bytes);
    }
    void finish() { reader.finish(); }
    QString text() const { return QString::fromUtf8(text_bytes); }

private:
    QByteArray text_bytes;
    ProgressReader reader;
};

// The child is never killed: a slow transfer that is cut off could leave the unit's flash
// half written. So after the first wait the runner only reports and waits on.
void wait_until_finished(QProcess& process, OutputSink& output)
{
    const QDeadlineTimer first_wait(first_wait_ms);
    bool late = false;
    const auto wait_ms = [&] { return late ? -1 : int(first_wait.remainingTime()); };
    while (process.state() != QProcess::NotRunning) {
        if (process.waitForReadyRead(wait_ms())) {
            output.take(process);
            continue;
        }
        // Nothing came: the child has ended, has closed its output or is late. Waiting for its
        // end here keeps a child that closed its output from turning this loop into a spin.
        if (process.waitForFinished(wait_ms()))
            break;
        if (!late && process.state() != QProcess::NotRunning) {
            qInfo() << "waitForFinished(): Process did not finish in time, exit status:"
                    << process.exitStatus() << "and output:" << output.text();
            qInfo() << "will wait again, forever";
            late = true;
        }
    }
    output.take(process);
    output.finish();
}

} // namespace

QString program_path(const QString& program)
{
    if (tool_directory.isEmpty())
        return program;
    return tool_directory + QLatin1Char('/') + program;
}

QString resolve_program(const QString& path)
{
    if (!QFileInfo(path).suffix().isEmpty() || QFileInfo::exists(path))
        return path;
    const QString with_exe = path + QStringLiteral(".exe");
    return QFileInfo(with_exe).isFile() ? with_exe : path;
}

QString first_error_line(const ProcessResult& result)
{
    return result.errors.trimmed().section(QLatin1Char('\n'), 0, 0);
}

QStringList tool_relative_arguments(QStringList arguments)
{
    if (tool_directory.isEmpty())
        return arguments;
    const QString folder = tool_directory + QLatin1Char('/');
    for (QString& argument : arguments) {
        const QString name = argument.mid(folder.size());
        if (argument.startsWith(folder) && !name.isEmpty() && !name.contains(QLatin1Char('/')))
            argument = name;
    }
    return arguments;
}

QStringList with_unit_selection(QStringList arguments, const UnitSelector& unit)
{
    QStringList selection;
    if (!unit.serial.isEmpty())
        selection << QStringLiteral("-S") << unit.serial;
    if (!unit.path.isEmpty())
        selection << QStringLiteral("-p") << unit.path;
    const int vendor = arguments.indexOf(QStringLiteral("-d"));
    const int at = vendor >= 0 && vendor + 1 < arguments.size() ? vendor + 2 : 0;
    for (int i = selection.size() - 1; i >= 0; --i)
        arguments.insert(at, selection.at(i));
    return arguments;
}

namespace {

ProcessResult run_once(int command, const QStringList& extra_arguments, const UnitSelector& unit,
                       const ProgressReport& report, ListingLog listing_log)
{
    const RunOverlap overlap;
    ProcessResult result = run_child(command, extra_arguments, unit, report, listing_log);
    result.others_overlapped = overlap.overlapped();
    return result;
}

} // namespace

ProcessResult run_command(int command, const QStringList& extraArguments, const UnitSelector& unit,
                          const ProgressReport& report, ListingLog listing_log)
{
    ProcessResult result = run_once(command, extraArguments, unit, report, listing_log);
    for (int retry = 0; retry < held_unit_retries && names_unit(unit) && held_by_our_runs(result);
         ++retry) {
        qInfo() << "Another run of this program holds the unit; trying again:" << unit.serial
                << unit.path;
        QThread::msleep(held_unit_retry_ms);
        result = run_once(command, extraArguments, unit, report, listing_log);
    }
    return result;
}

namespace {

ProcessResult run_child(int command, const QStringList& extra_arguments, const UnitSelector& unit,
                        const ProgressReport& report, ListingLog listing_log)
{
    const CommandLine entry = command_table.value(command);
    const QString program = program_path(entry.program);
    const QStringList arguments = with_unit_selection(entry.arguments, unit) + extra_arguments;

    // The listing runs every few hundred milliseconds; its start would flood the log.
    const bool logged = command != cmd_list || listing_log == ListingLog::logged;
    if (logged)
        qInfo() << "Start " << program << arguments;

    ProcessResult result;
    OwnGroupProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // A run that names files of the tool's folder runs there; the others (the listing above
    // all) leave the folder free, so that it can be removed at the end without waiting.
    const QStringList passed = tool_relative_arguments(arguments);
    if (passed != arguments)
        process.setWorkingDirectory(tool_directory);
    // With no directory the name goes to the platform unchanged, which searches PATH.
    process.start(tool_directory.isEmpty() ? program : resolve_program(program), passed,
                  QIODevice::ReadWrite);
    if (!process.waitForStarted(-1)) {
        report_failed_start(command, program, process);
        result.exitCode = -1;
        result.errors = process.errorString();
        return result;
    }
    if (command == cmd_list)
        listing_start_failing = false;

    OutputSink output(report);
    {
        const RunningChild child(process);
        wait_until_finished(process, output);
    }
    result.output = output.text();
    result.errors = read_errors(process);

    result.exitCode = -1;
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    if (process.exitStatus() != QProcess::NormalExit || result.exitCode != 0)
        qInfo() << "Exit with" << result.exitCode << "from" << program << arguments
                << "returned:" << result.output << "and error output:" << result.errors;
    else if (logged && command == cmd_list && !result.errors.isEmpty())
        qInfo() << "The listing's error output:" << result.errors;
    return result;
}

} // namespace

void kill_running_command()
{
    QMutexLocker lock(&running_mutex);
    for (const qint64 pid : qAsConst(running_pids))
        kill_child_process(pid);
}
