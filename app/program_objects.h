#pragma once

#include "app/status_line.h"
#include "ui/window_model.h"

#include <QPointer>

#include <memory>

class MainWindow;
class ProgramStop;
class RecordSender;
class SM_A;
class SM_B;
class WindowRecords;
class Wiring;

// The program-wide objects that start-up makes, the wiring reads and the stop ends.
extern WindowModel window_model;
extern QPointer<MainWindow> main_window;
extern SM_A* sm_a;
extern SM_B* sm_b;

// What one run of the window owns besides those: start-up makes it afresh, shut_down ends it,
// so a run leaves nothing behind for the next one.
struct WindowRun
{
    WindowRun();
    ~WindowRun();

    StatusLine status_line;
    std::unique_ptr<RecordSender> record_sender;   // null when no records are kept
    std::unique_ptr<WindowRecords> window_records; // null when no records are kept
    std::unique_ptr<ProgramStop> program_stop;     // the quit request, the close, the stop signals
    std::unique_ptr<Wiring> wiring;
};

// Null before start-up and after shut_down. A plain pointer, as the flow's and the worker's are:
// a run that never reaches shut_down is not ended among the static objects, after the
// application object has gone.
extern WindowRun* window_run;

// The title of the main window.
extern const char* const main_window_title;
