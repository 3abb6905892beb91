#pragma once

// The lines that stopping the program writes, in the order a clean stop writes them, and the
// warnings of a stop that had to end a tool run or the worker thread.
#include <QString>

const QString exec_line = QStringLiteral("app.exec() returns:  0");
const QString waiting_line = QStringLiteral("Waiting 2 s before deleting objects");
const QString download_line = QStringLiteral("Waiting for the firmware download to finish");
const QString dtor_line = QStringLiteral("SM_A: Waiting in dtor");
const QString busy_line = QStringLiteral("SM_A still busy: ending the dfu-util run in progress");
const QString terminate_line = QStringLiteral("Oops, SM_A not dead yet");
