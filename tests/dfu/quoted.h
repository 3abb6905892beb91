#pragma once

#include <QString>

// A path as the debug stream writes a QString: in double quotes. The paths used in these
// tests hold no character that the stream would escape.
inline QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}
