#pragma once

// Test support for the ui tests: a circle record in one call.

#include "ui/gui_settings.h"

#include <QColor>
#include <QString>

inline CircleSetting circle(const QString& name, int x, int y, int radius, int pen_width,
                            const QColor& color)
{
    CircleSetting setting;
    setting.name = name;
    setting.x = x;
    setting.y = y;
    setting.radius = radius;
    setting.pen_width = pen_width;
    setting.color = color;
    return setting;
}
