// What the tests of vfu share: running vfu as a script does, and the state-folder bus whose
// files tell what the units hold afterwards.
#pragma once

#include "tests/support/carried_files.h"
#include "tests/support/emulated_bus.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Where Windows differs: vfu, a console program, ends its lines with CR LF there; the
// temporary folder comes from TMP; the simulator is a bash script, which Wine has none of.
#ifdef Q_OS_WIN
constexpr bool console_ends_lines_with_cr = true;
inline const QString temp_variable = QStringLiteral("TMP");
constexpr bool simulator_runs = false;
#else
constexpr bool console_ends_lines_with_cr = false;
inline const QString temp_variable = QStringLiteral("TMPDIR");
constexpr bool simulator_runs = true;
#endif

// What a console shows: the lines with their ends as the test writes them.
inline QByteArray console_lines(QByteArray output)
{
    return console_ends_lines_with_cr ? output.replace("\r\n", "\n") : output;
}

struct VfuRun
{
    int exitCode = -1;
    QByteArray output;
    QString errors;
};

// vfu takes the same lock as the window program, in the runtime folder: a folder of the
// test's own keeps the window's tests, which may run at the same time, from holding it.
inline QString private_runtime_dir()
{
    static const QTemporaryDir dir;
    return dir.path();
}

// Runs vfu to its end; exitCode stays -1 when it did not end normally within timeoutMs.
inline VfuRun run_vfu(const QStringList& arguments,
                      QProcessEnvironment env = QProcessEnvironment::systemEnvironment(),
                      const QString& runtimeDir = private_runtime_dir(), int timeoutMs = 180000)
{
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    QProcess vfu;
    vfu.setProcessEnvironment(env);
    vfu.start(QStringLiteral(VFU_CLI), arguments);
    VfuRun run;
    if (!vfu.waitForFinished(timeoutMs) || vfu.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = vfu.exitCode();
    run.output = console_lines(vfu.readAllStandardOutput());
    run.errors = QString::fromUtf8(console_lines(vfu.readAllStandardError()));
    return run;
}

// Every record that "vfu history --json" lists (with the given filter), oldest first.
inline QJsonArray vfu_history(const QProcessEnvironment& env, const QStringList& filter = {})
{
    const VfuRun run = run_vfu(QStringList{"history", "--json"} + filter, env);
    QJsonArray records;
    for (const QByteArray& line : run.output.split('\n')) {
        if (!line.isEmpty())
            records.append(QJsonDocument::fromJson(line).object());
    }
    return records;
}

// The JSON object of the unit with that serial; an empty object when there is none.
inline QJsonObject unit_with_serial(const QJsonArray& units, const QString& serial)
{
    for (const QJsonValue& value : units) {
        if (value.toObject().value("serial").toString() == serial)
            return value.toObject();
    }
    return {};
}

#ifdef VFU_FIRMWARE_BIN
// The state-folder bus: vfu's dfu-util loads the emulated libusb in place of the system's,
// and the units' memories are files in the bus's folder.
class UnitsBus
{
public:
    bool start(const QStringList& arguments)
    {
        bus = std::make_unique<EmulatedBus>(QStringLiteral(VFU_STATE_BUS), QString(),
                                            QStringLiteral(VFU_STATE_BUS_LIBUSB_DIR));
        return bus->start(arguments);
    }
    EmulatedBus& operator*() { return *bus; }
    EmulatedBus* operator->() { return bus.get(); }
    void stop() { bus.reset(); }

    // The unit's flash, as the bus keeps it, begins with the carried image.
    bool holdsImage(int unitIndex)
    {
        const QString flash =
            QStringLiteral("%1/unit%2-08000000.bin").arg(bus->umockdevDir()).arg(unitIndex);
        return file_bytes(flash).left(carried_image().size()) == carried_image();
    }
    // Neither erased nor written: the counters of the bus count over the unit's whole life.
    bool neverWritten(int unitIndex)
    {
        return bus->status("blocks", unitIndex) == "0" && bus->status("erases", unitIndex) == "0";
    }

private:
    std::unique_ptr<EmulatedBus> bus;
};
#endif
