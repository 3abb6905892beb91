#include "app/wiring.h"

#include "app/program_objects.h"
#include "app/program_stop.h"
#include "app/status_line.h"
#include "app/upgrade_view.h"
#include "base/status_texts.h"
#include "base/upgrade_timing.h"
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

void hide_progress_bar()
{
    ProgressBar* bar = main_window->progress_bar;
    bar->stopRun();
    // Never on screen (the bar is hidden at once), so not translated.
    bar->setFormat("This text should not be visible!");
    bar->hide();
}

} // namespace

// The status line while no unit is connected: the settings' text, unless something keeps the
// program from working with a unit, the written unit is restarting or a failure left its text.
void Wiring::show_idle_status()
{
    StatusText problem = StatusTexts::problem(bus_problem, bus_problem_detail);
    if (problem.isEmpty())
        problem = startup_problem;
    bool notice = false;
    if (problem.isEmpty())
        problem = upgrade_view.idle_text(&notice);
    if (problem.isEmpty())
        status.set_status(settings_status_text("status_noDev"));
    else if (notice)
        status.show_notice_text(problem);
    else
        status.show_problem_text(problem);
}

void Wiring::show_worker_problem(UnitProblem problem, const QString& detail)
{
    // A cut write is told until a unit has been identified, and the identification's own
    // signals follow at once: the line must not show the no-unit text for a moment between.
    const bool was_cut =
        bus_problem == UnitProblem::upgrade_cut || bus_problem == UnitProblem::erase_failed;
    const bool identified = was_cut && problem == UnitProblem::none;
    bus_problem = problem;
    bus_problem_detail = detail;
    // A unit back from its write that cannot be read ends the restart's bar.
    if ((problem == UnitProblem::unit_unreadable || problem == UnitProblem::read_protected) &&
        upgrade_view.keeps_bar()) {
        upgrade_view.came_back_unreadable();
        hide_progress_bar();
    }
    if (!identified && sm_b->configuration().contains(sm_b->B1))
        show_idle_status();
}

// C
void Wiring::show_device_connected()
{
    status.set_status(settings_status_text("status_devConn").arg(connected_short_name()));
}

// The text that a failure left for the connected unit, if any; true when there was one.
bool Wiring::show_left_text()
{
    const StatusText left = upgrade_view.unit_text();
    if (!left.isEmpty())
        status.show_problem_text(left);
    return !left.isEmpty();
}

// The revision text, unless a failure left a text for this unit.
void Wiring::show_unit_status(const QString& otherwise)
{
    if (!show_left_text())
        status.set_status(otherwise);
}

// D
void Wiring::show_revision()
{
    upgrade_view.offered_again();
    if (upgrades_forbidden)
        status.show_problem_text(startup_problem);
    else
        show_unit_status(revision_status_text());
}

// E. The restart between the write and the read-back brings the flow to B1 too: the upgrade's
// bar stays then.
void Wiring::show_no_upgrade_possible()
{
    show_idle_status();
    if (!upgrade_view.keeps_bar())
        hide_progress_bar();
}

// F, as the flow enters B3: a click that moves no state shows nothing. The button stays
// disabled until the verdict; the text of an earlier failure goes with the click.
void Wiring::show_download_started()
{
    upgrade_view.writing_started();
    main_window->install_button->setEnabled(false);
    status.set_status(revision_status_text());
    main_window->progress_bar->startReportedRun(ProgressBar::tr("Upgrading firmware"), 60);
}

// A download that did not write the whole image ends the upgrade's bar at once; one that did
// leaves it full while the unit restarts.
void Wiring::show_download_ended(const DownloadOutcome& outcome)
{
    upgrade_view.download_ended(outcome);
    if (upgrade_view.stage() == UpgradeView::Stage::restarting) {
        main_window->progress_bar->fillUp();
        main_window->progress_bar->setFormat(ProgressBar::tr("Restarting the unit…"));
        status.show_notice_text(StatusTexts::unit_restarts());
        return;
    }
    // What B1 shows next, as it will show it: the cut write's or the failure's text.
    hide_progress_bar();
    show_idle_status();
}

// The restart's bar goes as the unit is back; the read-back, if it follows, starts its own.
void Wiring::show_unit_identified()
{
    const bool restarting = upgrade_view.keeps_bar();
    upgrade_view.unit_identified(sm_b->connected_serial);
    if (restarting)
        hide_progress_bar();
}

void Wiring::show_unit_not_back()
{
    if (!sm_b->configuration().contains(sm_b->B1))
        return;
    hide_progress_bar();
    show_idle_status();
}

// G
void Wiring::show_verification_started()
{
    // Reading again a unit that could not be read back: the button, which B5 offered for it,
    // waits for the verdict, and the line says what it reads.
    if (upgrade_view.reading_again()) {
        main_window->install_button->setEnabled(false);
        show_device_connected();
    }
    show_left_text();
    main_window->progress_bar->startReportedRun(ProgressBar::tr("Uploading & verifying"), 0.5);
}

namespace {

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

} // namespace

// H
void Wiring::show_firmware_matches()
{
    upgrade_view.verdict(true);
    ProgressBar* bar = main_window->progress_bar;
    bar->fillUp();
    bar->setFormat(ProgressBar::tr("Done. Disconnect USB cable."));
    status.set_status(revision_status_text());
}

// A read-back that did not show the carried image: the unit's text on the line, and the bar
// emptied and hidden with format as its last text (hidden at once, like the text of E, so not
// translated).
void Wiring::show_read_back_failed(const char* format)
{
    status.show_problem_text(upgrade_view.unit_text());
    ProgressBar* bar = main_window->progress_bar;
    bar->stopRun();
    bar->setValue(bar->minimum());
    bar->setFormat(format);
    bar->hide();
}

// The read-back brought no whole flash: the line says so, and no verdict.
void Wiring::show_firmware_not_read_back()
{
    upgrade_view.not_read_back();
    show_read_back_failed("FW not read back");
}

// I
void Wiring::show_firmware_differs()
{
    // The unit is connected and identified, yet its flash is not the carried image: a user
    // who read this as success would unplug a unit with broken firmware.
    upgrade_view.verdict(false);
    show_read_back_failed("FW differs");
}

void Wiring::show_other_product()
{
    const ProductInfo expected(quint32(window_model.fw_product_type) | 0xFFFFFF00u);
    status.show_problem_text(
        StatusTexts::other_product(connected_short_name(), expected.displayName()));
}

void Wiring::show_blank_identity()
{
    status.show_problem_text(StatusTexts::blank_identity());
}

namespace {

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

Wiring::Wiring(StatusLine& status, ProgramStop& stop)
    : status(status), stop(stop), upgrade_view(window_model.fw_revision, unit_return_wait_ms)
{
}

void Wiring::set_startup_problem(const StatusText& text)
{
    startup_problem = text; // shown when the flow enters B1
}

void Wiring::forbid_upgrades(const StatusText& text)
{
    set_startup_problem(text);
    upgrades_forbidden = true;
    main_window->forbidDownload();
}

QString Wiring::revision_status_text() const
{
    const QString revision = sm_b->connected_device.FW_revision;
    if (revision.isEmpty())
        return settings_status_text("status_devRevUnknown").arg(connected_short_name());
    return settings_status_text("status_devRev").arg(connected_short_name()).arg(revision);
}

void Wiring::connect_objects(QCoreApplication* app)
{
    MainWindow* window = main_window;
    // The quit request and the window's close button take the same path: the program ends once
    // a running download has ended and the flow and the worker have stopped.
    connect(window, &MainWindow::finished, &stop, &ProgramStop::request);
    window->installEventFilter(&stop);
    connect(sm_b, &QState::finished, app, &QCoreApplication::quit);

    // The flow's signals come in this thread: its actions run at once, in the order made here.
    const auto now = Qt::DirectConnection;
    connect(sm_b, &SM_B::sig_UpgradeImpossible, window, &MainWindow::disableDownload);
    connect(sm_b, &SM_B::sig_UpgradePossible, window, &MainWindow::enableDownload);
    connect(sm_b, &SM_B::sig_DeviceConnected, this, &Wiring::show_device_connected, now);
    connect(sm_b, &SM_B::sig_DifferingRevision, this, &Wiring::show_revision, now);
    connect(sm_b, &SM_B::sig_UpgradeImpossible, this, &Wiring::show_no_upgrade_possible);
    connect(window->install_button, &QPushButton::clicked, sm_b, &SM_B::do_download);
    connect(sm_b->B3, &QState::entered, this, &Wiring::show_download_started, now);
    connect(sm_b, &SM_B::sig_UploadingVerifying, this, &Wiring::show_verification_started, now);
    connect(sm_a, &SM_A::sig_TransferProgress, window, show_transfer_progress);
    connect(sm_b, &SM_B::sig_FwMatches, this, &Wiring::show_firmware_matches, now);
    connect(sm_b, &SM_B::sig_FwDiffers, this, &Wiring::show_firmware_differs, now);
    connect(sm_b, &SM_B::sig_FwNotReadBack, this, &Wiring::show_firmware_not_read_back, now);
    connect(sm_b, &SM_B::sig_InvalidProduct, this, &Wiring::show_other_product, now);
    // After the flow's own actions of B9, which show the revision text.
    connect(sm_b->B9, &QState::entered, this, &Wiring::show_blank_identity, now);
    connect(sm_a, &SM_A::sig_ProblemChanged, this, &Wiring::show_worker_problem);
    // After the flow's own action on leaving B1, which takes the unit's record.
    connect(sm_b->B1, &QState::exited, this, &Wiring::show_unit_identified, now);
    connect(sm_a, &SM_A::sig_DownloadEnded, this, &Wiring::show_download_ended);
    // Queued ahead of the verdict it explains.
    connect(sm_a, &SM_A::sig_FlashProtected, &upgrade_view, &UpgradeView::protection_found);
    connect(&upgrade_view, &UpgradeView::returnOverdue, this, &Wiring::show_unit_not_back, now);

    add_log_window_shortcut(window);
    add_log_window_shortcut(log_hub->dialog);
}
