#!/bin/sh
# Writes a version banner that the execution test must not take for the bundled tool's:
#   old   the banner of dfu-util 0.9
#   crlf  the expected banner with CR LF line ends, as the Windows console build writes it
case "$1" in
old)
    printf 'dfu-util 0.9\n\n'
    printf 'Copyright 2005-2009 Weston Schmidt, Harald Welte and OpenMoko Inc.\n'
    printf 'Copyright 2010-2016 Tormod Volden and Stefan Schmidt\n'
    printf 'This program is Free Software and has ABSOLUTELY NO WARRANTY\n'
    printf 'Please report bugs to http://sourceforge.net/p/dfu-util/tickets/\n\n'
    ;;
crlf)
    printf 'dfu-util 0.11\r\n\r\n'
    printf 'Copyright 2005-2009 Weston Schmidt, Harald Welte and OpenMoko Inc.\r\n'
    printf 'Copyright 2010-2021 Tormod Volden and Stefan Schmidt\r\n'
    printf 'This program is Free Software and has ABSOLUTELY NO WARRANTY\r\n'
    printf 'Please report bugs to http://sourceforge.net/p/dfu-util/tickets/\r\n\r\n'
    ;;
esac
