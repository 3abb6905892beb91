#include "app/status_line.h"

#include "app/program_objects.h"
#include "app/status_texts.h"
#include "ui/main_window.h"

#include <QDebug>
#include <QLabel>

namespace {

// The problem text on the status line now, if any: the log gets it once, when it appears.
QString shown_problem;

} // namespace

void set_status(const QString& text)
{
    QLabel* label = main_window->status_label;
    label->setText(text);
    // The label was sized for the settings' text; a longer one must not be cut off.
    label->resize(label->size().expandedTo(label->sizeHint()));
    shown_problem.clear();
}

void show_problem_text(const StatusText& text)
{
    const bool already_shown = text.shown == shown_problem;
    set_status(StatusTexts::markup(text.shown));
    shown_problem = text.shown;
    if (!already_shown)
        qInfo().noquote() << StatusTexts::plain(text.english);
}
