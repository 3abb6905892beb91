#pragma once

#include "tests/support/log_capture.h"

#include <QDebug>
#include <QString>

// The one line that an info message with the value and a quoted string after it becomes:
// shows whether the value is written unquoted and whether quoting is back on afterwards.
template <typename T> QString info_line_with(const T& value)
{
    LogCapture capture;
    qInfo() << value << QStringLiteral("after");
    return capture.leveled_lines().join(QLatin1Char('\n'));
}
