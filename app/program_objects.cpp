/*
 * Holds the shared objects, whose pointers stay null until start_up fills them; shut_down deletes
 * the worker, the flow and the record objects and sets those pointers back to null.
 */
#include "app/program_objects.h"

#include "ui/main_window.h"

WindowModel window_model;
QPointer<MainWindow> main_window;
SM_A* sm_a = nullptr;
SM_B* sm_b = nullptr;
WindowRecords* window_records = nullptr;
RecordSender* record_sender = nullptr;

const char* const main_window_title = "Vantelo Firmware Upgrade Tool";
