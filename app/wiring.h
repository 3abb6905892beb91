#pragma once

class QCoreApplication;
class QString;

// Joins the flow, the worker, the main window and the log hub, and holds the small actions
// that put the flow's state on screen.
void connect_objects(QCoreApplication* app);

// The status text for the connected unit: its short name and firmware revision, or the
// "unknown firmware version" text when the revision is empty.
QString revision_status_text();
