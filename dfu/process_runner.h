#pragma once

#include "dfu/command_table.h"
#include "dfu/listing_log.h"
#include "dfu/progress_reader.h"
#include "dfu/unit_selector.h"

#include <QList>
#include <QString>
#include <QStringList>

struct ProcessResult
{
    int exitCode = 0; // -1 when the child did not exit normally or could not be started
    QString output;   // standard output, UTF-8, cut at its first NUL byte
    QString errors;   // standard error, decoded the same way; why it failed when it never ran
    // Another run of this process was in progress at some time during this one. A tool that
    // opens a unit may keep every other process from opening it (WinUSB does): a unit that
    // this run could not open may then be held by one of ours, not be closed to this user.
    bool others_overlapped = false;
};

// How often and how far apart a run on a named unit is made again when the tool could not
// open the unit while other runs of this process were in progress: those hold a unit only
// for a listing, and the tool has not touched the unit.
constexpr int held_unit_retries = 50;
constexpr unsigned long held_unit_retry_ms = 100;

// How long the runner waits for a child before it logs that the child is late and waits on
// without a limit. A transfer of the whole flash stays well below it.
constexpr int first_wait_ms = 30000;

// Runs one command of command_table with extraArguments appended, blocks until the child
// has ended and returns its exit code and standard output. A unit that is named is selected
// ("-S <serial>" and "-p <path>" after the table's "-d <vendor>"), so that no other DFU device
// on the bus is ever opened for the transfer; a run on it that could not open it while other
// runs of this process were in progress is made again (held_unit_retries). The output is read as it
// arrives; report, when set, gets the progress of the transfer from the calling thread while the
// child runs.
// listing_log says whether a listing's run is logged as the others are.
ProcessResult run_command(int command, const QStringList& extraArguments = QStringList(),
                          const UnitSelector& unit = UnitSelector(),
                          const ProgressReport& report = ProgressReport(),
                          ListingLog listing_log = ListingLog::quiet);

// The arguments with "-S serial" and "-p path" placed right after the "-d <vendor>" pair (at
// the front when there is none), each only when given; unchanged for an empty selector.
QStringList with_unit_selection(QStringList arguments, const UnitSelector& unit);

// The arguments as the tool gets them: a file directly in tool_directory by its bare name, since
// the tool runs there. On Windows dfu-util's narrow main gets its command line in the system's
// ANSI code page, so a folder name with a letter outside it (a user name in another script)
// would arrive garbled and name a folder that does not exist. The log keeps the full paths.
QStringList tool_relative_arguments(QStringList arguments);

// The device numbers that the tool's standard error says it could not open for lack of access
// ("Cannot open DFU device 0483:df11 found on devnum 5 (LIBUSB_ERROR_ACCESS)"), in its order.
QList<int> devices_refusing_access(const QString& errors);

// The first line of the run's standard error: the tool's own words on what went wrong.
QString first_error_line(const ProcessResult& result);

// The program path that is logged: tool_directory + "/" + program when the directory is
// set, else program unchanged (left to the platform's search path).
QString program_path(const QString& program);

// The file that is started for a program path: like the Windows process start, a path
// without extension that does not exist runs "<path>.exe" when that file exists.
QString resolve_program(const QString& path);

// Ends the children of every run in progress, if any, from any thread. Only the shutdown uses
// it, once the worker has not stopped within its bound: each such run then ends as a crash (-1).
void kill_running_command();
