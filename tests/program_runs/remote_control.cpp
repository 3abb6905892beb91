#include "tests/program_runs/remote_control.h"

#include "tests/support/window_states.h"

#include <QApplication>
#include <QMap>
#include <QMetaObject>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

const QMap<QString, Qt::Key> keys{{"Q", Qt::Key_Q}, {"Escape", Qt::Key_Escape}, {"A", Qt::Key_A}};

} // namespace

RemoteControl::RemoteControl(QObject* parent) : QObject(parent)
{
    record_window_states([](const QString& state) { write_line("snapshot " + state); });
    connect(main_window->progress_bar, &QProgressBar::valueChanged, this,
            [](int value) { write_line(QStringLiteral("bar %1").arg(value)); });
    // Standard input blocks, so a thread of its own reads it and hands each line to the GUI
    // thread. It ends with the process.
    std::thread([this] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString command = QString::fromStdString(line).trimmed();
            QMetaObject::invokeMethod(
                this, [this, command] { act(command); }, Qt::QueuedConnection);
        }
    }).detach();
}

void RemoteControl::act(const QString& command)
{
    const QString verb = command.section(' ', 0, 0);
    // Everything after the first blank: "key Q" gives "Q", and "click" gives an empty argument.
    const QString argument = command.section(' ', 1);
    if (verb == "state") {
        write_line("state " + window_state());
    } else if (verb == "click") {
        // The click is handled before this returns, so lines it causes directly precede the "ok".
        QTest::mouseClick(main_window->install_button, Qt::LeftButton);
        write_line("ok " + command);
    } else if (verb == "key" && keys.contains(argument)) {
        QTest::keyClick(main_window, keys.value(argument));
        write_line("ok " + command);
    } else if (verb == "close") {
        main_window->close();
        write_line("ok " + command);
    } else {
        write_line("error " + command);
    }
}

void RemoteControl::write_line(const QString& line)
{
    // UTF-8 as the test reads it, whatever the platform's 8-bit code page (the window's texts
    // hold "…").
    std::fputs((line + '\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}
