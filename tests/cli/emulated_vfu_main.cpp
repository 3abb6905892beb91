// vfu carrying the dfu-util.exe built against the emulated libusb in place of the real one, for
// the Windows tests: the resource registered first wins a name, so the real tool goes first.
#include "cli/cli_main.h"

#include <QtGlobal>

int main(int argc, char* argv[])
{
    Q_CLEANUP_RESOURCE(tool);
    Q_INIT_RESOURCE(remote_tool);
    return cli_main(argc, argv);
}
