#pragma once

#include <QDebug>
#include <QString>

// Writes a record's text form into a debug stream as it stands: no quotes, no escapes, whatever
// the stream's own settings are.
QDebug write_unquoted(QDebug debug, const QString& text);
