// Writes a version banner that the execution test must not take for the bundled tool's:
//   old   the banner of dfu-util 0.9
//   crlf  the expected banner with CR LF line ends, as the Windows console build writes it
#include "binary_stdout.h"

#include <cstdio>
#include <string>

int main(int argc, char* argv[])
{
    use_binary_output();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "old") {
        std::fputs("dfu-util 0.9\n\n"
                   "Copyright 2005-2009 Weston Schmidt, Harald Welte and OpenMoko Inc.\n"
                   "Copyright 2010-2016 Tormod Volden and Stefan Schmidt\n"
                   "This program is Free Software and has ABSOLUTELY NO WARRANTY\n"
                   "Please report bugs to http://sourceforge.net/p/dfu-util/tickets/\n\n",
                   stdout);
    } else if (mode == "crlf") {
        std::fputs("dfu-util 0.11\r\n\r\n"
                   "Copyright 2005-2009 Weston Schmidt, Harald Welte and OpenMoko Inc.\r\n"
                   "Copyright 2010-2021 Tormod Volden and Stefan Schmidt\r\n"
                   "This program is Free Software and has ABSOLUTELY NO WARRANTY\r\n"
                   "Please report bugs to http://sourceforge.net/p/dfu-util/tickets/\r\n\r\n",
                   stdout);
    }
    std::fflush(stdout);
    return 0;
}
