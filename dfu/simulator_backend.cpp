#include "dfu/simulator_backend.h"

#include "dfu/command_table.h"
#include "dfu/process_runner.h"
#include "dfu/script_start.h"

#include <QDebug>
#include <QStringList>

QString simulator_dir()
{
    // Made on first use, not at load, so no static initialisation order is involved.
    static const QString dir = QStringLiteral(VFU_SIMULATOR_DIR);
    return dir;
}

QString simulator_file(const QString& name)
{
    return simulator_dir() + QLatin1Char('/') + name;
}

QString simulator_script()
{
    return simulator_file(QStringLiteral("dfu-util_simulator.sh"));
}

bool simulator_can_run()
{
    return !script_start(simulator_script()).program.isEmpty();
}

void simulate_command(int command, const QString& sub_command, bool fast_progress)
{
    CommandLine& entry = command_table[command];
    // Where the platform cannot run the script, the tool runs fail to start, as they should.
    const ScriptStart start = script_start(simulator_script());
    entry.program = start.program.isEmpty() ? simulator_script() : start.program;

    // The script learns which tool command it stands for; the tool's own arguments follow
    // unchanged, so the script can read them exactly as the tool would.
    QStringList arguments = start.leading;
    arguments << QStringLiteral("--dfu-util-command") << sub_command;
    if (fast_progress)
        arguments << QStringLiteral("--fast-progress");
    arguments << entry.arguments;
    entry.arguments = arguments;
}

void install_simulator(bool fast_progress)
{
    simulate_command(cmd_list, QStringLiteral("list"), fast_progress);
    simulate_command(cmd_version, QStringLiteral("version"), fast_progress);
    simulate_command(cmd_upload_OTP, QStringLiteral("upload_OTP"), fast_progress);
    // Both uploads of the flash share one sub-command; the script tells them apart by "-s".
    simulate_command(cmd_upload_FW_info, QStringLiteral("upload_FW"), fast_progress);
    simulate_command(cmd_upload_FW, QStringLiteral("upload_FW"), fast_progress);
    simulate_command(cmd_download_FW, QStringLiteral("download_FW"), fast_progress);
    simulate_command(cmd_setup_config, QStringLiteral("setup_prepared_config"), fast_progress);
    simulate_command(cmd_upload_option_bytes, QStringLiteral("upload_option_bytes"), fast_progress);
}

int setup_simulation_config(const QString& name)
{
    const ProcessResult result = run_command(cmd_setup_config, QStringList{name});
    if (result.exitCode != 0)
        qInfo() << "Failed to setup simulation config " << name << "with code" << result.exitCode;
    return result.exitCode;
}
