#include "dfu/own_group_process.h"

// Without POSIX process groups a terminal's interrupt does not reach the children this way.
void OwnGroupProcess::setupChildProcess() {}

// No way to end a child by its id here yet: the shutdown then ends the worker thread itself.
void kill_child_process(qint64) {}
