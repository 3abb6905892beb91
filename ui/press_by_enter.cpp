/*
 * Each installed filter sees its button's events first and turns a Return or Enter key press into
 * a click.
 */
#include "ui/press_by_enter.h"

#include <QAbstractButton>
#include <QKeyEvent>

PressByEnter::PressByEnter(QAbstractButton* button) : QObject(button), button(button) {}

void PressByEnter::install(QAbstractButton* button)
{
    button->installEventFilter(new PressByEnter(button));
}

bool PressByEnter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != button || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || !button->isEnabled())
        return QObject::eventFilter(watched, event);
    button->click();
    // True ends delivery here; the base class's false lets other keys reach the button as usual.
    return true;
}
