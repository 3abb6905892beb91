#pragma once

#include "ui/window_model.h"

#include <QPointer>

class MainWindow;
class RecordSender;
class SM_A;
class SM_B;
class WindowRecords;

// The program-wide objects that start-up makes, the wiring reads and the stop ends.
extern WindowModel window_model;
extern QPointer<MainWindow> main_window;
extern SM_A* sm_a;
extern SM_B* sm_b;
extern WindowRecords* window_records; // null when no records are kept
extern RecordSender* record_sender;   // null when no records are kept

// The title of the main window.
extern const char* const main_window_title;
