#pragma once

#include "cli/unit_job.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// Shows how the work on each unit goes while the units are handled side by side. On a
// terminal every unit has one line, redrawn in place with its stage, percentage and the time
// left; elsewhere (a log, a pipe) a plain line is written only when a unit enters a new stage,
// so that the log stays readable. Either way each unit ends with its result line. Every call
// may come from any thread.
class ProgressBoard
{
public:
    using Sink = std::function<void(const QByteArray& bytes)>;

    // Without live lines, stages (when given) takes the plain stage lines, so that the result
    // lines stand alone in sink.
    ProgressBoard(const QStringList& serials, bool live, Sink sink, const Sink& stages = Sink());

    // A further unit, below the others; returns its number for the calls below.
    int add(const QString& serial);
    void update(int unit, JobPhase phase, int percent);
    // The unit has ended: its result line stands for good.
    void finish(int unit, const QString& result_line);
    // Runs write, which writes whole lines to the same terminal, so that its lines stand above
    // the units' lines instead of being drawn over.
    void interject(const std::function<void()>& write);

private:
    struct UnitLine
    {
        QString serial;
        JobPhase phase = JobPhase::identifying;
        int percent = -1;
        QElapsedTimer phase_timer; // since the stage began, for the time left
        QString shown;
        bool started = false;
        bool finished = false;
    };

    QString live_text(const UnitLine& line) const;
    QByteArray lines_text() const;
    void redraw();

    // The units' lines that are still redrawn: the finished lines above the first unit in
    // progress stand for good, so that a board that units keep joining stays within the
    // terminal.
    int drawn_count() const { return lines.size() - settled; }

    const bool live;
    const Sink sink;
    const Sink stage_sink;
    QMutex mutex;
    QVector<UnitLine> lines;
    int settled = 0; // lines above the redrawn ones
};
