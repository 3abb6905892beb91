#include "dfu/own_group_process.h"

// Without POSIX process groups a terminal's interrupt does not reach the children this way.
void OwnGroupProcess::setupChildProcess() {}
