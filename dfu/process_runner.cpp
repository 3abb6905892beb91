#include "dfu/process_runner.h"

#include "dfu/own_group_process.h"

#include <QByteArray>
#include <QDebug>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <csignal>
#include <sys/types.h>

namespace {

// The process id of the child that runs now; 0 while none runs. Read by the shutdown from the
// GUI thread.
std::atomic<qint64> running_pid{0};

// Publishes the child's process id for as long as the run lasts.
class RunningChild
{
public:
    explicit RunningChild(const QProcess& process) { running_pid = process.processId(); }
    ~RunningChild() { running_pid = 0; }
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;
};

// The tool may write binary garbage after a NUL; only the text before it counts.
QString decode_read(QByteArray bytes)
{
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

QString read_output(QProcess& process)
{
    return decode_read(process.readAllStandardOutput());
}

// The child is never killed: a slow transfer that is cut off could leave the unit's flash
// half written. So after the first wait the runner only reports and waits on.
void wait_until_finished(QProcess& process, QString& output)
{
    if (process.waitForFinished(first_wait_ms))
        return;
    output = read_output(process);
    qInfo() << "waitForFinished(): Process did not finish in time, exit status:"
            << process.exitStatus() << "and output:" << output;
    qInfo() << "will wait again, forever";
    process.waitForFinished(-1);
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
    const QString withExe = path + QStringLiteral(".exe");
    return QFileInfo(withExe).isFile() ? withExe : path;
}

ProcessResult run_command(int command, const QStringList& extraArguments)
{
    const CommandLine entry = command_table.value(command);
    const QString program = program_path(entry.program);
    const QStringList arguments = entry.arguments + extraArguments;

    // The listing runs every few hundred milliseconds; its start would flood the log.
    if (command != cmd_list)
        qInfo() << "Start " << program << arguments;

    ProcessResult result;
    OwnGroupProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // With no directory the name goes to the platform unchanged, which searches PATH.
    process.start(tool_directory.isEmpty() ? program : resolve_program(program), arguments,
                  QIODevice::ReadWrite);
    if (!process.waitForStarted(-1)) {
        qInfo() << "Failed to start" << program << ":" << process.errorString();
        result.exitCode = -1;
        return result;
    }

    {
        const RunningChild child(process);
        wait_until_finished(process, result.output);
    }
    result.output += read_output(process);

    result.exitCode = -1;
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    if (process.exitStatus() != QProcess::NormalExit || result.exitCode != 0)
        qInfo() << "Exit with" << result.exitCode << "from" << program << arguments
                << "returned:" << result.output;
    return result;
}

void kill_running_command()
{
    const qint64 pid = running_pid.load();
    if (pid > 0)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}
