#pragma once

class QCoreApplication;
class QString;
struct StatusText;

// Joins the flow, the worker, the main window and the log hub, and holds the small actions
// that put the flow's state on screen.
void connect_objects(QCoreApplication* app);

// Shows, while no unit is connected, why the program cannot work (start-up found it: no
// working folder, a helper tool that does not run) in place of the settings' text.
void set_startup_problem(const StatusText& text);

// Start-up found the carried image damaged: text takes the place of every offer to upgrade,
// and the install button never enables.
void forbid_upgrades(const StatusText& text);

// The status text for the connected unit: its short name and firmware revision, or the
// "unknown firmware version" text when the revision is empty.
QString revision_status_text();
