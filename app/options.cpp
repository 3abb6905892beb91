/*
 * Turns the command line into two program-wide flags, both false until an option sets them.
 * start_up calls the parser before it installs a message handler, prepares the tool or creates the
 * records, because each of these steps reads a flag. The values found are logged before the flags
 * change, so that line shows the defaults beside what was asked for.
 */
#include "app/options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>

namespace simulator {
bool use = false;
}
namespace log_window {
bool use = false;
}

namespace {
const char* bool_text(bool value)
{
    return value ? "true" : "false";
}
} // namespace

void parse_command_line(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.addOptions({
        {{"s", "use-simulator"}, "Use simulated device interaction.", QString(), QString()},
        {{"S", "no-use-simulator"},
         "Disable use of simulated device interaction.",
         QString(),
         QString()},
        {{"l", "use-log-window"},
         "Enable use of log window (open it with Ctrl-l)",
         QString(),
         QString()},
    });
    parser.process(app);

    // Either name of an option counts: "-S" and "--no-use-simulator" both answer to this one
    // query.
    const bool no_simulator = parser.isSet("no-use-simulator");
    const bool with_simulator = parser.isSet("use-simulator");
    qDebug().nospace() << "Initial value of 'simulator::use'=" << bool_text(simulator::use)
                       << ", isSet('-s')=" << bool_text(with_simulator)
                       << ", isSet('-S')=" << bool_text(no_simulator);

    // Each flag is written only when its option is present. "-S" is tested after "-s", so the
    // order on the command line does not matter: "-S -s" also ends with false.
    if (with_simulator)
        simulator::use = true;
    if (no_simulator)
        simulator::use = false; // given both, "-S" wins
    if (parser.isSet("use-log-window"))
        log_window::use = true;
}
