/*
 * Only hands the parent on, which then owns the button.
 */
#include "ui/install_button.h"

InstallButton::InstallButton(QWidget* parent) : QPushButton(parent) {}
