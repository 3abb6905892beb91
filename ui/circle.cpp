#include "ui/circle.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QSizePolicy>

Circle::Circle(const CircleSetting& setting, QWidget* parent)
    : QWidget(parent), x(setting.x), y(setting.y), radius(setting.radius),
      pen_width(setting.pen_width), color(setting.color)
{
    // The background is never filled, so only the ring covers the picture below.
    setBackgroundRole(QPalette::Base);
    setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
    setFixedSize(2 * radius, 2 * radius);
    move(x - radius, y - radius);
}

void Circle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(
        QPen(QBrush(color), qreal(pen_width), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // The stroke is centred on the ellipse, so inset it by half the pen for its outer edge
    // to meet the widget's edge.
    const int half = pen_width / 2;
    const int diameter = 2 * (radius - half);
    painter.drawEllipse(QRect(half, half, diameter, diameter));
}
