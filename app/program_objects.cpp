#include "app/program_objects.h"

#include "app/program_stop.h"
#include "app/window_records.h"
#include "app/wiring.h"
#include "records/record_sender.h"
#include "ui/main_window.h"

WindowModel window_model;
QPointer<MainWindow> main_window;
SM_A* sm_a = nullptr;
SM_B* sm_b = nullptr;

WindowRun::WindowRun() = default;
WindowRun::~WindowRun() = default;

WindowRun* window_run = nullptr;

const char* const main_window_title = "Vantelo Firmware Upgrade Tool";
