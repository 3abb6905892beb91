#pragma once

#include "app/upgrade_view.h"
#include "base/status_texts.h"
#include "dfu/unit_problem.h"

#include <QObject>
#include <QString>

class ProgramStop;
class QCoreApplication;
class StatusLine;
struct DownloadOutcome;

// Joins the flow, the worker, the main window and the log hub, and holds the small actions
// that put the flow's state on screen, with what they know beyond the flow's state: the problem
// that start-up found, the last one the worker reported, and the upgrade's view. Made once per
// run of the window, after the flow; it must outlive the flow and the worker.
class Wiring : public QObject
{
public:
    // status is the line the actions write; stop takes the quit request and the window's close.
    Wiring(StatusLine& status, ProgramStop& stop);

    // Makes the connections; once, before the flow starts.
    void connect_objects(QCoreApplication* app);

    // Shows, while no unit is connected, why the program cannot work (start-up found it: no
    // working folder, a helper tool that does not run) in place of the settings' text.
    void set_startup_problem(const StatusText& text);

    // Start-up found the carried image damaged: text takes the place of every offer to
    // upgrade, and the install button never enables.
    void forbid_upgrades(const StatusText& text);

    // The status text for the connected unit: its short name and firmware revision, or the
    // "unknown firmware version" text when the revision is empty.
    QString revision_status_text() const;

private:
    void show_idle_status();
    void show_worker_problem(UnitProblem problem, const QString& detail);
    void show_device_connected();
    bool show_left_text();
    void show_unit_status(const QString& otherwise);
    void show_revision();
    void show_no_upgrade_possible();
    void show_download_started();
    void show_download_ended(const DownloadOutcome& outcome);
    void show_unit_identified();
    void show_unit_not_back();
    void show_verification_started();
    void show_firmware_matches();
    void show_read_back_failed(const char* format);
    void show_firmware_not_read_back();
    void show_firmware_differs();
    void show_other_product();
    void show_blank_identity();

    StatusLine& status;
    ProgramStop& stop;
    UpgradeView upgrade_view;
    // Why the program cannot work now, where the settings have no text for it: a problem that
    // start-up found, and the last one the worker reported.
    StatusText startup_problem;
    bool upgrades_forbidden = false;
    UnitProblem bus_problem = UnitProblem::none;
    QString bus_problem_detail;
};
