#include "dfu/progress_reader.h"

#include <QRegularExpression>

#include <algorithm>

#include <utility>

namespace {

// "<name>", blanks or a tab, the bar in brackets, the percentage and the byte count.
const QRegularExpression frame_pattern(
    QStringLiteral("^(Erase|Download|Upload)\\s*\\[[= ]*\\]\\s*(\\d{1,3})%\\s+\\d+ bytes$"));

int phase_of(const QString& name)
{
    if (name == QLatin1String("Erase"))
        return phase_erase;
    if (name == QLatin1String("Download"))
        return phase_write;
    return phase_read_back;
}

bool is_separator(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

ProgressReader::ProgressReader(ProgressReport report) : report(std::move(report)) {}

void ProgressReader::feed(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (is_separator(c)) {
            take_frame(pending);
            pending.clear();
        } else {
            pending.append(c);
        }
    }
    // A frame is complete with its byte count; reading it now rather than at the next
    // separator keeps the bar one frame closer to the tool.
    if (pending.endsWith(" bytes")) {
        take_frame(pending);
        pending.clear();
    }
}

void ProgressReader::finish()
{
    take_frame(pending);
    pending.clear();
}

void ProgressReader::take_frame(const QByteArray& frame)
{
    const QRegularExpressionMatch match = frame_pattern.match(QString::fromLatin1(frame));
    if (!match.hasMatch())
        return;
    const int frame_phase = phase_of(match.captured(1));
    const int frame_percent = std::min(match.captured(2).toInt(), 100);
    const bool forward = frame_phase > phase || (frame_phase == phase && frame_percent > percent);
    if (!forward)
        return;
    phase = frame_phase;
    percent = frame_percent;
    if (report)
        report(phase, percent);
}
