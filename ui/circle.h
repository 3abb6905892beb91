#pragma once

#include "ui/gui_settings.h"

#include <QColor>
#include <QWidget>

class QPaintEvent;

// A translucent ring centred on (x, y) of the parent. A pen as wide as the radius fills it
// into a disc.
class Circle : public QWidget
{
    Q_OBJECT

public:
    // setting is already scaled to screen pixels; its name is not kept.
    Circle(const CircleSetting& setting, QWidget* parent);

    // Note: x and y hide QWidget::x() and y(); use pos() for the widget's position.
    int x;
    int y;
    int radius;
    int pen_width;
    QColor color;

protected:
    void paintEvent(QPaintEvent* event) override;
};
