// program_test_main(): the main of a whole-program test. The program starts in this process as
// a user starts it, with its own name and the given options (its QApplication, start_up()),
// the test's slots run against it, and the quit key ends it (quit_program_run). Hooks:
// beforeStartUp runs once the application exists, afterStartUp once start_up() has returned;
// either ends the test with 3 when it returns false.
#pragma once

#include "app/startup.h"
#include "tests/support/log_capture.h"
#include "tests/support/window_states.h"

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QtTest>

#include <functional>
#include <vector>

struct ProgramTestHooks
{
    std::function<bool()> beforeStartUp;
    std::function<bool()> afterStartUp;
};

// An afterStartUp hook: once the flow has entered its first state (inside the event loop, after
// the carried image's check), the lines the log has caught so far go to lines. Fails when the
// flow has not started within 60 s.
inline std::function<bool()> keep_lines_after_first_state(LogCapture& log, QStringList& lines)
{
    return [&log, &lines] {
        const bool started = QTest::qWaitFor([] { return sm_b->isRunning(); }, 60000);
        lines = log.lines();
        return started;
    };
}

template <class Test>
int program_test_main(int argc, char* argv[], const QStringList& options,
                      const ProgramTestHooks& hooks = {})
{
    // QApplication keeps argc and argv: they live as long as it does.
    QList<QByteArray> words{QByteArrayLiteral("vantelo-firmware-upgrade")};
    for (const QString& option : options)
        words << option.toLocal8Bit();
    std::vector<char*> program_argv;
    for (QByteArray& word : words)
        program_argv.push_back(word.data());
    program_argv.push_back(nullptr);
    int program_argc = int(words.size());

    QApplication app(program_argc, program_argv.data());
    if (hooks.beforeStartUp && !hooks.beforeStartUp())
        return 3;
    start_up();
    if (hooks.afterStartUp && !hooks.afterStartUp())
        return 3;
    Test test;
    return quit_program_run(app, QTest::qExec(&test, argc, argv));
}
