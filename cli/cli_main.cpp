#include "cli/cli_main.h"

#include "base/instance_lock.h"
#include "cli/cli_arguments.h"
#include "cli/command.h"
#include "cli/console_output.h"
#include "cli/exit_codes.h"
#include "cli/help_command.h"
#include "device/fw_info.h"
#include "dfu/dfu_commands.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {

bool verbose = false;

// The core writes its diagnostics for the window's log; on a bench they would bury the
// result, so only warnings pass unless asked for.
void message_filter(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (!verbose && (type == QtDebugMsg || type == QtInfoMsg))
        return;
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

int bad_usage(const QString& error)
{
    std::fprintf(stderr, "vfu: %s\nTry 'vfu --help'.\n", qUtf8Printable(error));
    return exit_bad_usage;
}

// A command that opens the units runs under the lock: the window program and vfu drive them
// one at a time, each under the same lock, whichever started first.
int run_holding_units(const CliRequest& request)
{
    InstanceLock instance;
    if (!instance.claim()) {
        const QString holder = instance.holder();
        return fail(holder.isEmpty()
                        ? QStringLiteral("another program holds the units; end it first.")
                        : QStringLiteral("%1 holds the units; end it first.").arg(holder));
    }
    return request.command->run(request);
}

// The program's version, and what it carries: a bench log then says which firmware and tool
// wrote its units.
QString version_text()
{
    const FW_Info carried = desired_FW_info(QStringLiteral(":resources/firmware.bin"));
    return QStringLiteral("vfu %1\ncarries firmware %2 for the %3, and %4\n")
        .arg(QStringLiteral(VFU_VERSION), carried.revision, carried.product.displayName(),
             expected_version_banner.section(QLatin1Char('\n'), 0, 0));
}

// The application object for the command of the command line: Qt's core one, unless the
// command needs another (the report's charts need a QApplication). Decided on the arguments
// alone, before Qt can read them its own way.
std::unique_ptr<QCoreApplication> make_application(int& argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CliRequest request = parse_cli_arguments(arguments);
    if (request.action == CliRequest::Action::run && request.command->application)
        return std::unique_ptr<QCoreApplication>(request.command->application(argc, argv));
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

int cli_main(int argc, char* argv[])
{
    const std::unique_ptr<QCoreApplication> app = make_application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vfu"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VFU_VERSION));

    // Quiet from the start: even --version reads the carried image, which the core logs.
    qInstallMessageHandler(message_filter);
    const CliRequest request = parse_cli_arguments(QCoreApplication::arguments().mid(1));
    switch (request.action) {
    case CliRequest::Action::help:
        return print_help(request.help_topic);
    case CliRequest::Action::version:
        std::fputs(qUtf8Printable(version_text()), stdout);
        return exit_done;
    case CliRequest::Action::bad_usage:
        return bad_usage(request.error);
    case CliRequest::Action::run:
        break;
    }
    verbose = request.has(QStringLiteral("--verbose"));
    // The history and the records' settings open no unit: they run beside a program that
    // holds the units.
    if (!request.command->holds_units)
        return request.command->run(request);
    set_json_output(request.has(QStringLiteral("--json")));
    return run_holding_units(request);
}
