#pragma once

class QCoreApplication;

namespace simulator {
// Run the simulator script in place of dfu-util. Set only by the command line.
extern bool use;
} // namespace simulator

namespace log_window {
// Route every message into the log window. Set only by the command line.
extern bool use;
} // namespace log_window

// Reads "-s"/"--use-simulator", "-S"/"--no-use-simulator" and "-l"/"--use-log-window".
// An unknown option ends the process with the parser's message and a failure status.
void parse_command_line(const QCoreApplication& app);
