// A tiny program for the start-up tests: reads the options, unpacks the resources like the
// program does, and reports what it found on standard output. Given the positional argument
// "hold", it waits for a line on standard input before it ends.

#include "app/options.h"
#include "base/work_dir.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    parse_command_line(app);
    extract_resources({firmware_dfu, firmware_bin, dfu_util_exe}, true);
    make_executable(tool_path());

    QTextStream out(stdout);
    out << "simulator=" << simulator::use << " log=" << log_window::use << "\n";
    out << "work_dir=" << work_dir.path() << "\n";
    out.flush();
    if (app.arguments().contains("hold")) {
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 0;
    }
    return 0;
}
