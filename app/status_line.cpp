#include "app/status_line.h"

#include "app/program_objects.h"
#include "base/status_texts.h"
#include "ui/main_window.h"

#include <QDebug>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>

namespace {

// The line with its longest word (a folder name, as a rule) shortened in its middle until the
// line is room wide: the other words stay whole. A line whose longest word cannot make room
// enough is shortened in its middle as a whole.
QString with_longest_word_shortened(const QString& line, const QFontMetrics& metrics, int room)
{
    const QStringList words = line.split(QLatin1Char(' '));
    QString longest;
    for (const QString& word : words) {
        if (word.size() > longest.size())
            longest = word;
    }
    const int rest = metrics.horizontalAdvance(line) - metrics.horizontalAdvance(longest);
    const int word_room = room - rest;
    if (word_room < metrics.horizontalAdvance(longest.left(8)))
        return metrics.elidedText(line, Qt::ElideMiddle, room);
    QString shortened = line;
    shortened.replace(shortened.indexOf(longest), longest.size(),
                      metrics.elidedText(longest, Qt::ElideMiddle, word_room));
    return shortened;
}

} // namespace

void StatusLine::set_status(const QString& text)
{
    QLabel* label = main_window->status_label;
    label->setText(text);
    // Set only for a shortened problem text; otherwise the label is named by what it shows.
    label->setToolTip(QString());
    label->setAccessibleName(QString());
    // The label was sized for the settings' text; a longer one must not be cut off.
    label->resize(label->size().expandedTo(label->sizeHint()));
    shown_problem.clear();
}

namespace {

// The lines of text, each that would be wider than room shortened as fitted_problem_markup says.
QString fitted_lines(const QString& text, const QLabel& label, int room, bool* shortened)
{
    QFont font = label.font();
    font.setPointSize(problem_text_points);
    const QFontMetrics metrics(font);
    // The label lays rich text out with a pixel or two of its own beyond the glyphs' advance.
    constexpr int layout_slack = 3;
    room -= layout_slack;
    QStringList lines = text.split(QLatin1Char('\n'));
    bool any = false;
    for (QString& line : lines) {
        if (metrics.horizontalAdvance(line) <= room)
            continue;
        line = with_longest_word_shortened(line, metrics, room);
        any = true;
    }
    if (shortened)
        *shortened = any;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void StatusLine::show_fitted(const StatusText& text, QString (*markup)(const QString&))
{
    QLabel* label = main_window->status_label;
    bool shortened = false;
    set_status(markup(fitted_lines(text.shown, *label, main_window->status_room(), &shortened)));
    // What the line cannot show whole is still there to read, and to hear.
    if (shortened) {
        label->setToolTip(StatusTexts::plain(text.shown));
        label->setAccessibleName(StatusTexts::plain(text.shown));
    }
}

QString fitted_problem_markup(const QString& text, const QLabel& label, int room, bool* shortened)
{
    return StatusTexts::markup(fitted_lines(text, label, room, shortened));
}

void StatusLine::show_problem_text(const StatusText& text)
{
    const bool already_shown = text.shown == shown_problem;
    show_fitted(text, StatusTexts::markup);
    shown_problem = text.shown;
    if (!already_shown)
        qInfo().noquote() << StatusTexts::plain(text.english);
}

void StatusLine::show_notice_text(const StatusText& text)
{
    show_fitted(text, StatusTexts::notice_markup);
}
