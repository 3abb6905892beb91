// The listing parser under test lives in a library that also runs processes. The fuzzers never
// reach that path, so they link these stand-ins instead of the process runner.
#include "dfu/process_runner.h"

#include <cstdlib>

// Reached only through scan_devices() and execution_test(), which no fuzzer calls.
ProcessResult run_command(int, const QStringList&, const UnitSelector&, const ProgressReport&,
                          ListingLog)
{
    abort();
}

QString first_error_line(const ProcessResult&)
{
    abort();
}

// Reached only through list_units(), which runs the tool: no fuzzer calls it.
QList<int> devices_refusing_access(const QString&)
{
    abort();
}
