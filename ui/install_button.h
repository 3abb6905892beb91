#pragma once

#include <QPushButton>

class QKeyEvent;

// The button that starts the upgrade. Its text, geometry, state and click handling are set by
// the main window and the wiring. Worked by keyboard as well: with the focus on it, Space,
// Enter and Return press it as a click does, and only while it is enabled.
class InstallButton : public QPushButton
{
    Q_OBJECT

public:
    explicit InstallButton(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
