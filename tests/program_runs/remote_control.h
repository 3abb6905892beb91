#pragma once

#include <QObject>
#include <QString>

// Lets a test drive the whole program in a process of its own, as a user would: it reads one
// command a line on standard input and acts on the window in the GUI thread; it writes what
// the window shows on standard output, one line each:
//   "snapshot <state>"  after each signal of the flow (tests/support/window_states.h)
//   "bar <value>"       whenever the progress bar moves
//   "state <state>"     the answer to "state"
//   "ok <command>"      the answer to "click", "key Q|Escape|A" and "close"
//   "error <command>"   the answer to anything else
class RemoteControl : public QObject
{
    Q_OBJECT

public:
    // Call it once start-up has made the window and the flow.
    explicit RemoteControl(QObject* parent = nullptr);

private:
    void act(const QString& command);
    static void write_line(const QString& line);
};
