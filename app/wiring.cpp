#include "app/wiring.h"

#include "app/program_stop.h"
#include "app/startup.h"
#include "flow/sm_b.h"
#include "log/log_window.h"
#include "log/log_window_dialog.h"
#include "ui/install_button.h"
#include "ui/main_window.h"
#include "ui/progress_bar.h"
#include "worker/sm_a.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QShortcut>
#include <QTimer>

namespace {

QString connected_short_name()
{
    return sm_b->connected_device.otp.product.shortName();
}

void set_status(const QString& text)
{
    main_window->status_label->setText(text);
}

// C
void show_device_connected()
{
    set_status(window_model.label_text("status_devConn").arg(connected_short_name()));
}

// D
void show_revision()
{
    set_status(revision_status_text());
}

// E
void show_no_upgrade_possible()
{
    set_status(window_model.label_text("status_noDev"));
    main_window->progress_bar->setFormat("This text should not be visible!");
    main_window->progress_bar->hide();
}

// F
void show_download_started()
{
    main_window->progress_bar->startAutoProgress("Upgrading firmware", 60);
}

// G
void show_verification_started()
{
    main_window->progress_bar->startAutoProgress("Uploading & verifying", 0.5);
}

// H
void show_firmware_matches()
{
    ProgressBar* bar = main_window->progress_bar;
    bar->timer->stop();
    bar->setValue(bar->maximum());
    bar->setFormat("Done. Disconnect USB cable.");
    set_status(revision_status_text());
}

// I
void show_firmware_differs()
{
    set_status(revision_status_text());
    ProgressBar* bar = main_window->progress_bar;
    bar->timer->stop();
    bar->setValue(bar->minimum());
    bar->setFormat("FW differs");
    bar->hide();
}

// J
void toggle_log_window()
{
    log_hub->toggle_visibility(main_window);
}

void add_log_window_shortcut(QWidget* parent)
{
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_L), parent);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, toggle_log_window);
}

} // namespace

QString revision_status_text()
{
    const QString revision = sm_b->connected_device.FW_revision;
    if (revision.isEmpty())
        return window_model.label_text("status_devRevUnknown").arg(connected_short_name());
    return window_model.label_text("status_devRev").arg(connected_short_name()).arg(revision);
}

void connect_objects(QCoreApplication* app)
{
    MainWindow* window = main_window;
    // The quit request and the window's close button take the same path: the program ends once
    // a running download has ended and the flow and the worker have stopped.
    QObject::connect(window, &MainWindow::finished, program_stop, &ProgramStop::request);
    window->installEventFilter(program_stop);
    QObject::connect(sm_b, &QState::finished, app, &QCoreApplication::quit);

    QObject::connect(sm_b, &SM_B::sig_UpgradeImpossible, window, &MainWindow::disableDownload);
    QObject::connect(sm_b, &SM_B::sig_UpgradePossible, window, &MainWindow::enableDownload);
    QObject::connect(sm_b, &SM_B::sig_DeviceConnected, show_device_connected);
    QObject::connect(sm_b, &SM_B::sig_DifferingRevision, show_revision);
    QObject::connect(sm_b, &SM_B::sig_UpgradeImpossible, window, show_no_upgrade_possible);
    QObject::connect(window->install_button, &QPushButton::clicked, sm_b, &SM_B::do_download);
    QObject::connect(sm_b, &SM_B::sig_DoDownload, show_download_started);
    QObject::connect(sm_b, &SM_B::sig_UploadingVerifying, show_verification_started);
    QObject::connect(sm_b, &SM_B::sig_FwMatches, show_firmware_matches);
    QObject::connect(sm_b, &SM_B::sig_FwDiffers, show_firmware_differs);

    add_log_window_shortcut(window);
    add_log_window_shortcut(log_hub->dialog);
}
