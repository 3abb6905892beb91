#pragma once

#include <QObject>

class QAbstractButton;
class QEvent;

// Lets Return and Enter press a button that has the keyboard focus, as Space does, and only
// while the button is enabled. A push button outside a dialog takes Space only; without this the
// main window would swallow Enter. Owned by the button.
class PressByEnter : public QObject
{
    Q_OBJECT

public:
    static void install(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PressByEnter(QAbstractButton* button);
    QAbstractButton* button;
};
