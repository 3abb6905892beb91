// Builds the main window from settings without a "status_noDev" text; the process must end
// with the fatal message before any window exists.

#include "ui/main_window.h"

#include <QApplication>

#ifndef _WIN32
#include <sys/resource.h>
#endif

int main(int argc, char** argv)
{
#ifndef _WIN32
    // The abort is intended: no core file for it.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
#endif

    QApplication app(argc, argv);
    WindowModel model;
    model.valid = true;
    LabelSetting heading;
    heading.id = QStringLiteral("2");
    heading.text = QStringLiteral("Firmware upgrade");
    model.labels << heading;
    if (argc > 1) {
        // A "status_noDev" label that is present but empty.
        LabelSetting status;
        status.id = QStringLiteral("status_noDev");
        model.labels << status;
    }
    create_main_window(&model, nullptr, false);
    return 0;
}
