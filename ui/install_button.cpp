#include "ui/install_button.h"

#include <QKeyEvent>

InstallButton::InstallButton(QWidget* parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus); // Tab reaches it
    setAccessibleDescription(tr("Starts the firmware upgrade of the connected unit"));
}

// A push button outside a dialog takes Space only; the main window swallows the other keys.
void InstallButton::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
