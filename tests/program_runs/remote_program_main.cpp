// The whole program with a remote control (see remote_control.h), for tests that run it in a
// process of its own. A build given another tool to carry (VFU_REMOTE_TOOL_RESOURCE) unpacks
// that one in place of the real dfu-util: the resource registered first wins a name.
#include "app/program_main.h"
#include "tests/program_runs/remote_control.h"

#include <QCoreApplication>
#include <QtGlobal>

int main(int argc, char* argv[])
{
#ifdef VFU_REMOTE_TOOL_RESOURCE
    Q_CLEANUP_RESOURCE(tool);
    Q_INIT_RESOURCE(remote_tool);
#endif
    return program_main(argc, argv, [] { new RemoteControl(qApp); });
}
