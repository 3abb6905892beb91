// vfu_bench_probe: app/main.cpp with a report of the window's first paint (first_paint.h) and
// a 10 ms timer in the GUI thread that records the longest gap between two of its ticks, from
// the first tick (the event loop runs, the window is on screen) to the end of the upgrade.
//
// With VFU_BENCH_CLICK=1 it clicks the install button once, as soon as the button is enabled
// in B2 (the same clicked() signal that a mouse click gives). It ends the run when the flow reaches
// B6 or B7 (the verification's answer), or after VFU_BENCH_TIMEOUT_MS (default 120000), and
// prints one line on standard error:
//   bench-probe: max_gap_ms=<ms> at_ms=<ms> cpu_ms=<ms> ticks=<n> ticks_over_50ms=<n>
//                outcome=<B6|B7|timeout>
// at_ms is the time of the longest gap since the first tick; cpu_ms is the CPU time that the
// GUI thread used during that gap: a gap with little CPU is the scheduler's (the thread was
// not running), a gap full of CPU is work done in the GUI thread.
#include "../first_paint.h"
#include "app/program_stop.h"
#include "app/startup.h"
#include "flow/sm_b.h"
#include "ui/install_button.h"
#include "ui/main_window.h"

#include <QAbstractState>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

double thread_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1.0e6;
}

// The first state of the flow's configuration whose name begins with one of the prefixes.
QString state_among(const QStringList& prefixes)
{
    if (!sm_b)
        return {};
    for (QAbstractState* state : sm_b->configuration())
        for (const QString& prefix : prefixes)
            if (state->objectName().startsWith(prefix))
                return prefix;
    return {};
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    start_up();
    new FirstPaintReporter(main_window);

    const bool click = qEnvironmentVariableIntValue("VFU_BENCH_CLICK") == 1;
    bool ok = false;
    qint64 timeout_ms = qEnvironmentVariable("VFU_BENCH_TIMEOUT_MS").toLongLong(&ok);
    if (!ok || timeout_ms <= 0)
        timeout_ms = 120000;

    QElapsedTimer clock;
    qint64 last_tick = -1;
    qint64 max_gap = 0;
    qint64 max_gap_at = 0;
    double last_cpu = 0;
    double max_gap_cpu = 0;
    long ticks = 0;
    long over_50 = 0;
    bool clicked = false;
    bool reported = false;

    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (reported)
            return;
        if (last_tick < 0) {
            clock.start();
            last_tick = 0;
            last_cpu = thread_cpu_ms();
            return;
        }
        const qint64 now = clock.elapsed();
        const double cpu = thread_cpu_ms();
        const double gap_cpu = cpu - last_cpu;
        last_cpu = cpu;
        const qint64 gap = now - last_tick;
        last_tick = now;
        ++ticks;
        if (gap > 50)
            ++over_50;
        if (gap > max_gap) {
            max_gap = gap;
            max_gap_at = now;
            max_gap_cpu = gap_cpu;
        }
        if (click && !clicked && main_window && main_window->install_button &&
            main_window->install_button->isEnabled() && main_window->install_button->isVisible() &&
            !state_among({QStringLiteral("B2")}).isEmpty()) {
            clicked = true;
            main_window->install_button->click();
        }
        QString outcome = state_among({QStringLiteral("B6"), QStringLiteral("B7")});
        if (outcome.isEmpty() && now < timeout_ms)
            return;
        if (outcome.isEmpty())
            outcome = QStringLiteral("timeout");
        reported = true;
        std::fprintf(stderr,
                     "bench-probe: max_gap_ms=%lld at_ms=%lld cpu_ms=%.1f ticks=%ld "
                     "ticks_over_50ms=%ld outcome=%s\n",
                     static_cast<long long>(max_gap), static_cast<long long>(max_gap_at),
                     max_gap_cpu, ticks, over_50, qPrintable(outcome));
        std::fflush(stderr);
        QCoreApplication::quit();
    });
    probe.start();

    return shut_down(app.exec());
}
