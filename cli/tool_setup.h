#pragma once

#include <QString>

// Unpacks the carried tool and firmware into the working directory, checks the firmware and
// makes the commands run the tool, or with simulator the simulator script. Returns why no
// unit can be worked with (a status text), or an empty text.
QString prepare_tool(bool simulator);
