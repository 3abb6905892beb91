#include "app/wiring.h"

#include "app/program_objects.h"
#include "app/program_stop.h"
#include "app/status_line.h"
#include "base/status_texts.h"
#include "device/product_info.h"
#include "dfu/progress_reader.h"
#include "flow/sm_b.h"
#include "log/log_window.h"
#include "log/log_window_dialog.h"
#include "ui/install_button.h"
#include "ui/main_window.h"
#include "ui/progress_bar.h"
#include "ui/settings_texts.h"
#include "worker/sm_a.h"

#include <QCoreApplication>
#include <QDebug>
#include <QShortcut>
#include <QTimer>

namespace {

// A status text of the settings, in the user's language.
QString settings_status_text(const char* id)
{
    return translate_settings_text(window_model.label_text(id));
}

QString connected_short_name()
{
    return sm_b->connected_device.otp.product.shortName();
}

// Why the program cannot work now, where the settings have no text for it: a problem that
// start-up found, and the last one the worker reported.
StatusText startup_problem;
bool upgrades_forbidden = false;
UnitProblem bus_problem = UnitProblem::none;
QString bus_problem_detail;

// The status line while no unit is connected: the settings' text, unless something keeps the
// program from working with a unit.
void show_idle_status()
{
    StatusText problem = StatusTexts::problem(bus_problem, bus_problem_detail);
    if (problem.isEmpty())
        problem = startup_problem;
    if (problem.isEmpty())
        set_status(settings_status_text("status_noDev"));
    else
        show_problem_text(problem);
}

void show_worker_problem(UnitProblem problem, const QString& detail)
{
    bus_problem = problem;
    bus_problem_detail = detail;
    if (sm_b->configuration().contains(sm_b->B1))
        show_idle_status();
}

// C
void show_device_connected()
{
    set_status(settings_status_text("status_devConn").arg(connected_short_name()));
}

// D
void show_revision()
{
    if (upgrades_forbidden)
        show_problem_text(startup_problem);
    else
        set_status(revision_status_text());
}

// E
void show_no_upgrade_possible()
{
    show_idle_status();
    main_window->progress_bar->stopRun();
    // Never on screen (the bar is hidden at once), so not translated.
    main_window->progress_bar->setFormat("This text should not be visible!");
    main_window->progress_bar->hide();
}

// F
void show_download_started()
{
    main_window->progress_bar->startReportedRun(ProgressBar::tr("Upgrading firmware"), 60);
}

// G
void show_verification_started()
{
    main_window->progress_bar->startReportedRun(ProgressBar::tr("Uploading & verifying"), 0.5);
}

// The download fills the bar's first half while it erases and the second half while it
// writes; the read-back fills the whole bar.
void show_transfer_progress(int phase, int percent)
{
    ProgressBar* bar = main_window->progress_bar;
    switch (phase) {
    case phase_erase:
        bar->showReported(phase, percent, 0, 50);
        break;
    case phase_write:
        bar->showReported(phase, percent, 50, 100);
        break;
    case phase_read_back:
        bar->showReported(phase, percent, 0, 100);
        break;
    case phase_ended:
        bar->fillUp();
        break;
    default:
        break;
    }
}

// H
void show_firmware_matches()
{
    ProgressBar* bar = main_window->progress_bar;
    bar->fillUp();
    bar->setFormat(ProgressBar::tr("Done. Disconnect USB cable."));
    set_status(revision_status_text());
}

// I
void show_firmware_differs()
{
    // The unit is connected and identified, yet its flash is not the carried image: a user
    // who read this as success would unplug a unit with broken firmware.
    show_problem_text(StatusTexts::verification_failed(window_model.fw_revision));
    ProgressBar* bar = main_window->progress_bar;
    bar->stopRun();
    bar->setValue(bar->minimum());
    bar->setFormat("FW differs"); // hidden at once, like the text of E
    bar->hide();
}

void show_other_product()
{
    const ProductInfo expected(quint32(window_model.fw_product_type) | 0xFFFFFF00u);
    show_problem_text(StatusTexts::other_product(connected_short_name(), expected.displayName()));
}

void show_blank_identity()
{
    show_problem_text(StatusTexts::blank_identity());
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

void set_startup_problem(const StatusText& text)
{
    startup_problem = text; // shown when the flow enters B1
}

void forbid_upgrades(const StatusText& text)
{
    set_startup_problem(text);
    upgrades_forbidden = true;
    main_window->forbidDownload();
}

QString revision_status_text()
{
    const QString revision = sm_b->connected_device.FW_revision;
    if (revision.isEmpty())
        return settings_status_text("status_devRevUnknown").arg(connected_short_name());
    return settings_status_text("status_devRev").arg(connected_short_name()).arg(revision);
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
    QObject::connect(sm_a, &SM_A::sig_TransferProgress, window, show_transfer_progress);
    QObject::connect(sm_b, &SM_B::sig_FwMatches, show_firmware_matches);
    QObject::connect(sm_b, &SM_B::sig_FwDiffers, show_firmware_differs);
    QObject::connect(sm_b, &SM_B::sig_InvalidProduct, show_other_product);
    // After the flow's own actions of B9, which show the revision text.
    QObject::connect(sm_b->B9, &QState::entered, show_blank_identity);
    QObject::connect(sm_a, &SM_A::sig_ProblemChanged, window, show_worker_problem);

    add_log_window_shortcut(window);
    add_log_window_shortcut(log_hub->dialog);
}
