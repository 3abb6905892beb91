#include "dfu/own_group_process.h"

#include <unistd.h>

void OwnGroupProcess::setupChildProcess()
{
    setpgid(0, 0);
}
