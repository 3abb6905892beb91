#pragma once

#include "cli/command.h"

// "vfu report --html FILE": one page of the period's attempts, this station's or (--central)
// every station's of the line, with its figures and charts. Opens no unit. A build without Qt
// Charts and Qt Svg has the command all the same, and says that it cannot make the page.
extern const Command report_command;
