#include "ui/progress_bar.h"

#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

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

ProgressBar::ProgressBar(QWidget* parent)
    : QProgressBar(parent), timer(new QTimer(this)), fallback(new QTimer(this))
{
    setRange(0, 100);
    setStyleSheet(style_sheet);
    connect(timer, &QTimer::timeout, this, &ProgressBar::increase);
    fallback->setSingleShot(true);
    connect(fallback, &QTimer::timeout, this, [this] { startAutoProgress(); });
}

QString ProgressBar::text() const
{
    QString base = QProgressBar::text();
    if (time_left_s < 0)
        return base;
    return tr("%1 (%2 s left)").arg(base).arg(time_left_s);
}

void ProgressBar::stopRun()
{
    timer->stop();
    fallback->stop();
    phase = -1;
    time_left_s = -1;
}

void ProgressBar::startAutoProgress(const QString& format, double duration)
{
    stopRun();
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

// A screen reader announces a new name: the user hears "Done. Disconnect USB cable." as it
// appears. The name is the text without the time left, which would be announced every second.
// QProgressBar repaints on every change of its text, so the name follows what is on screen.
void ProgressBar::paintEvent(QPaintEvent* event)
{
    QProgressBar::paintEvent(event);
    if (accessibleName() != format())
        setAccessibleName(format());
}

void ProgressBar::startReportedRun(const QString& format, double duration)
{
    stopRun();
    setValue(minimum());
    setFormat(format);
    duration_ms = to_duration_ms(std::max(duration, 0.0));
    clock.start();
    fallback->start(fallback_after_ms);
    show();
}

void ProgressBar::showReported(int reported_phase, int percent, int first, int last)
{
    timer->stop();
    fallback->stop();
    const int span = maximum() - minimum();
    const int of_bar = first + (last - first) * percent / 100;
    // Full only through fillUp: dfu-util draws 100 % before it has ended.
    const int target = std::min(minimum() + span * of_bar / 100, maximum() - 1);
    updateTimeLeft(reported_phase, percent, last == 100);
    if (target > value())
        setValue(target);
    update();
}

void ProgressBar::fillUp()
{
    stopRun();
    setValue(maximum());
    update();
}

void ProgressBar::updateTimeLeft(int reported_phase, int percent, bool ends_the_bar)
{
    const qint64 now = elapsed_ms();
    if (reported_phase != phase) {
        phase = reported_phase;
        phase_start_ms = now;
        phase_start_percent = percent;
        return;
    }
    const qint64 ran_ms = now - phase_start_ms;
    const int done = percent - phase_start_percent;
    if (!ends_the_bar || ran_ms < time_left_after_ms || done <= 0)
        return;
    const double ms_per_percent = double(ran_ms) / done;
    const int estimate = int(std::ceil((100 - percent) * ms_per_percent / 1000.0));
    // A slower stretch must not make the bar promise more time than it did.
    if (time_left_s < 0 || estimate < time_left_s)
        time_left_s = estimate;
}
