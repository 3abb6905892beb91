#include "cli/progress_board.h"

#include <QMutexLocker>

namespace {

// Up one line per unit, then each line cleared and written again.
QByteArray cursor_up(int lines)
{
    return "\033[" + QByteArray::number(lines) + 'A';
}

const QByteArray clear_line = "\r\033[2K";

// From the share already done in the time spent on the stage; nothing before the first
// percent, since the start of a stage says nothing about its speed.
QString time_left(qint64 elapsed_ms, int percent)
{
    if (percent <= 0 || percent >= 100)
        return QString();
    const qint64 left_s = (elapsed_ms * (100 - percent) / percent + 999) / 1000;
    return QStringLiteral(", %1:%2 left")
        .arg(left_s / 60)
        .arg(left_s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

ProgressBoard::ProgressBoard(const QStringList& serials, bool live, Sink sink, const Sink& stages)
    : live(live), sink(std::move(sink)), stage_sink(stages ? stages : this->sink)
{
    for (const QString& serial : serials) {
        UnitLine line;
        line.serial = serial;
        line.shown = serial + QStringLiteral("  waiting");
        lines.append(line);
    }
    if (live) {
        QByteArray bytes;
        for (const UnitLine& line : qAsConst(lines))
            bytes += line.shown.toUtf8() + '\n';
        this->sink(bytes);
    }
}

QString ProgressBoard::live_text(const UnitLine& line) const
{
    QString text = line.serial + QStringLiteral("  ") + phase_name(line.phase);
    if (line.percent >= 0)
        text += QStringLiteral("  %1%").arg(line.percent) +
                time_left(line.phase_timer.elapsed(), line.percent);
    return text;
}

int ProgressBoard::add(const QString& serial)
{
    QMutexLocker lock(&mutex);
    UnitLine line;
    line.serial = serial;
    line.shown = serial + QStringLiteral("  waiting");
    lines.append(line);
    if (live)
        sink(line.shown.toUtf8() + '\n');
    return lines.size() - 1;
}

void ProgressBoard::update(int unit, JobPhase phase, int percent)
{
    QMutexLocker lock(&mutex);
    UnitLine& line = lines[unit];
    const bool new_phase = !line.started || line.phase != phase;
    line.started = true;
    line.phase = phase;
    line.percent = percent;
    if (new_phase)
        line.phase_timer.start();
    if (!live) {
        if (new_phase)
            stage_sink((line.serial + QLatin1Char(' ') + phase_name(phase)).toUtf8() + '\n');
        return;
    }
    const QString text = live_text(line);
    if (text == line.shown)
        return;
    line.shown = text;
    redraw();
}

void ProgressBoard::finish(int unit, const QString& result_line)
{
    QMutexLocker lock(&mutex);
    UnitLine& line = lines[unit];
    line.shown = result_line;
    line.finished = true;
    if (live)
        redraw();
    else
        sink(result_line.toUtf8() + '\n');
    while (settled < lines.size() && lines.at(settled).finished)
        ++settled;
}

void ProgressBoard::interject(const std::function<void()>& write)
{
    QMutexLocker lock(&mutex);
    if (!live || drawn_count() == 0) {
        write();
        return;
    }
    // The units' lines are cleared, the lines of write take their place and the units' lines
    // follow below them.
    QByteArray clear = cursor_up(drawn_count());
    for (int i = 0; i < drawn_count(); ++i)
        clear += clear_line + '\n';
    sink(clear + cursor_up(drawn_count()));
    write();
    sink(lines_text());
}

QByteArray ProgressBoard::lines_text() const
{
    QByteArray bytes;
    for (int i = settled; i < lines.size(); ++i)
        bytes += clear_line + lines.at(i).shown.toUtf8() + '\n';
    return bytes;
}

void ProgressBoard::redraw()
{
    // Never "up 0": terminals take it for one line up.
    if (drawn_count() > 0)
        sink(cursor_up(drawn_count()) + lines_text());
}
