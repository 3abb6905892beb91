#pragma once

#include "app/program_objects.h"

// Creates the program-wide objects in their fixed order and shows the window. Inside the event
// loop the carried image is checked and the flow starts; the worker thread starts once the flow
// has started.
void start_up();
