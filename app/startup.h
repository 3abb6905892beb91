#pragma once

#include "app/program_objects.h"

// Creates the program-wide objects in their fixed order and starts the flow; the worker thread
// starts once the flow has started, inside the event loop.
void start_up();
