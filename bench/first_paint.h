#pragma once

// Writes "bench: window painted" on standard error when the given window receives its first
// paint event: the moment the user could see it. The benchmark's programs and floors share it,
// so that all of them are measured to the same event.

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <cstdio>

class FirstPaintReporter : public QObject
{
public:
    explicit FirstPaintReporter(QWidget* window) : QObject(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !reported) {
            reported = true;
            std::fputs("bench: window painted\n", stderr);
            std::fflush(stderr);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool reported = false;
};
