#include "app/already_running.h"

#include "base/language.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>

int report_already_running()
{
    const char* const text = QT_TRANSLATE_NOOP(
        "InstanceLock", "The Vantelo Firmware Upgrade Tool is already running. Use the window "
                        "that is open, or end that program first.");
    qCritical() << text; // in English, like every log line
    // Without a screen nobody could close the box.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        install_translation(); // start-up, which installs it otherwise, does not run
        QMessageBox::warning(nullptr,
                             QCoreApplication::translate("InstanceLock", "Already running"),
                             QCoreApplication::translate("InstanceLock", text));
    }
    return 1;
}
