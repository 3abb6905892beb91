#pragma once

#include "ui/window_model.h"

#include <QPointer>

class MainWindow;
class SM_A;
class SM_B;

// The program-wide objects that start-up makes and the wiring reads.
extern WindowModel window_model;
extern QPointer<MainWindow> main_window;
extern SM_A* sm_a;
extern SM_B* sm_b;

// The title of the main window.
extern const char* const main_window_title;

// Creates the program-wide objects in their fixed order and starts the flow; the worker thread
// starts once the flow has started, inside the event loop.
void start_up();

// When the worker downloads firmware now, waits (bounded) until the download has ended; the
// stop must have been requested already.
void let_download_finish();

// Stops the flow and the worker, waits for the worker (bounded, see the source) and deletes
// both. Returns execResult unchanged.
int shut_down(int execResult);
