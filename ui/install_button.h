#pragma once

#include <QPushButton>

// The button that starts the upgrade. Its text, geometry, state and click handling are set by
// the main window and the wiring.
class InstallButton : public QPushButton
{
    Q_OBJECT

public:
    explicit InstallButton(QWidget* parent = nullptr);
};
