// The parsers under test live in libraries that also run processes and unpack resources. The
// fuzzers never reach those paths, so they link these stand-ins instead of the working
// directory and the process runner (whose static set-up would create folders and register
// resources in every fuzzer process).
#include "app/work_dir.h"
#include "dfu/process_runner.h"

#include <cstdlib>

// Reached only through desired_FW_info(), which no fuzzer calls.
QString work_file_path(FileId)
{
    abort();
}

// Reached only through scan_devices() and execution_test(), which no fuzzer calls.
ProcessResult run_command(int, const QStringList&, const QString&, const ProgressReport&)
{
    abort();
}

QString first_error_line(const ProcessResult&)
{
    abort();
}
