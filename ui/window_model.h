#pragma once

#include "ui/gui_settings.h"

#include <QString>
#include <QtGlobal>

// The window's model: the GUI settings, then the desired firmware's name, product type and
// revision.
struct WindowModel : GuiSettings
{
    QString fw_name;
    quint8 fw_product_type = 0;
    QString fw_revision;
};
