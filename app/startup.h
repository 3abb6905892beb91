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

// A download is never cut off while it may still end on its own: a unit whose flash write is
// broken off holds no firmware until it is upgraded again.
constexpr unsigned long download_bound_ms = 180000;

// When the worker downloads firmware now, waits (bounded) until the download has ended; the
// stop must have been requested already.
void let_download_finish();

// Requests the worker's stop and waits for it within a bound; past the bound it ends the
// dfu-util runs in progress and, as the last resort, terminates the thread. The quit request
// and shut_down both end the worker this way.
void stop_worker();

// Stops the flow and the worker, waits for the worker (bounded, see the source) and deletes
// both. Returns execResult unchanged.
int shut_down(int execResult);
