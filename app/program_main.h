#pragma once

#include <functional>

// The program from its command line to its exit code: one instance per user, start-up, the
// event loop and the stop. started, when set, runs once start-up is done, before the event
// loop; a test build of the program hooks in there.
int program_main(int argc, char* argv[], const std::function<void()>& started = {});
