// minimal_widgets: shows a QMainWindow and, once the event loop runs, writes the marker line
// "Starting sm_A" on standard error, as the upgrade tool's log does at the same moment.
//
// With "--probe-ms N" it then runs a 10 ms timer for N ms, prints the longest gap between two
// ticks ("bench-probe: max_gap_ms=<ms>") and ends: the timer noise of an idle event loop on
// this machine. Without it the program runs until it is killed.
//
// With "--label" the window holds a QLabel with a line of text: the floor of a window that
// shows text at all, which pays for the font configuration that an empty window never loads.
#include "../first_paint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    if (app.arguments().contains(QStringLiteral("--label")))
        window.setCentralWidget(new QLabel(QStringLiteral("Connect the unit by USB.")));
    window.setWindowTitle(QStringLiteral("minimal"));
    window.resize(665, 517);
    new FirstPaintReporter(&window);
    window.show();
    QTimer::singleShot(0, [] {
        std::fputs("Info: Starting sm_A\n", stderr);
        std::fflush(stderr);
    });

    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--probe-ms"));
    QTimer probe;
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 max_gap = 0;
    if (at >= 0 && at + 1 < args.size()) {
        const qint64 duration = args.at(at + 1).toLongLong();
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(10);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (last < 0) {
                clock.start();
                last = 0;
                return;
            }
            const qint64 now = clock.elapsed();
            max_gap = qMax(max_gap, now - last);
            last = now;
            if (now >= duration) {
                std::fprintf(stderr, "bench-probe: max_gap_ms=%lld\n",
                             static_cast<long long>(max_gap));
                QCoreApplication::quit();
            }
        });
        probe.start();
    }
    return app.exec();
}
