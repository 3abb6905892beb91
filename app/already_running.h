#pragma once

// Says on standard error and, when there is a screen, in a message box that the program is
// already running. Returns the exit status for that case.
int report_already_running();
