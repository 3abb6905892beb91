#include "ui/progress_bar.h"

#include <QTimer>

#include <algorithm>
#include <climits>

namespace {
const QString style_sheet = QStringLiteral("\n"
                                           "QProgressBar {\n"
                                           "    border: 2px solid grey;\n"
                                           "    border-radius: 5px;\n"
                                           "    text-align: center;\n"
                                           "}\n"
                                           "\n"
                                           "QProgressBar::chunk {\n"
                                           "    background-color: rgba(160,240,140,100%);\n"
                                           "    width: 5px;\n"
                                           "}\n");

// Whole milliseconds, truncated; at least 1 so that the tick arithmetic never divides by 0.
int to_duration_ms(double seconds)
{
    const double ms = std::min(seconds * 1000.0, double(INT_MAX));
    return std::max(int(ms), 1);
}
} // namespace

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent), timer(new QTimer(this))
{
    setRange(0, 100);
    setStyleSheet(style_sheet);
    connect(timer, &QTimer::timeout, this, &ProgressBar::increase);
}

void ProgressBar::startAutoProgress(QString format, double duration)
{
    timer->stop();
    setValue(minimum());
    setFormat(format);
    if (duration >= 0)
        duration_ms = to_duration_ms(duration);
    startAutoProgress();
}

void ProgressBar::startAutoProgress()
{
    steps = std::max(maximum() - minimum(), 1);
    setValue(minimum());
    timer->setInterval(std::max(duration_ms / steps, min_interval_ms));
    timer->start();
    clock.start();
    show();
}

void ProgressBar::increase()
{
    // Counted from 0: with the range 0 to 100 the value is the percentage of the duration.
    setValue(int(double(elapsed_ms()) / duration_ms * steps));
    if (elapsed_ms() > duration_ms) {
        timer->stop();
        setValue(maximum());
        emit finished();
    }
}

qint64 ProgressBar::elapsed_ms() const
{
    return clock.elapsed();
}
