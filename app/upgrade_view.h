#pragma once

#include "base/status_texts.h"
#include "dfu/download_outcome.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

// What the window tells of an upgrade, from the click to the verdict, and what a failure leaves
// on the status line afterwards. The flow cannot say it alone: between the write and the
// read-back the unit restarts and the flow stands in B1 as with no unit, and after a failed
// write it offers the unit again as if nothing had happened.
//
// A text that a failure leaves stays until the user clicks (the next upgrade begins) or another
// unit is connected; the text of a cut write stays with its unit until the unit has been written
// whole.
class UpgradeView : public QObject
{
    Q_OBJECT

public:
    enum class Stage
    {
        idle,
        writing,     // B3: the download runs
        restarting,  // written whole; the unit has not come back yet
        reading_back // the written unit is back and being read back
    };

    // carried_revision names the firmware in the text of a failed check; return_wait_ms is how long
    // a written unit may take to come back.
    UpgradeView(QString carried_revision, int return_wait_ms, QObject* parent = nullptr);

    Stage stage() const { return current; }

    // The flow has left B1 for the unit with this serial.
    void unit_identified(const QString& serial);
    // The unit is back on the bus but cannot be identified: the restart is over, and what the
    // worker found is the line's text.
    void came_back_unreadable();
    // The flow has entered B3.
    void writing_started();
    // The worker's report of how the download ended.
    void download_ended(const DownloadOutcome& outcome);
    // The flow offers the connected unit for an upgrade (B2 or B9): one that comes back so
    // from its whole write does not hold the carried firmware.
    void offered_again();
    // The read-back's verdict (B6 or B7).
    void verdict(bool matches);
    // The worker found the flash protected: the next failed check tells this text in place of
    // the verification's.
    void protection_found(const StatusText& text);
    // The read-back brought no whole flash (B5): nothing is known of what the unit holds.
    void not_read_back();
    // A read-back starts: true when it reads again the connected unit that could not be read
    // back (B5's click, or the unit connected again), whose text it answers.
    bool reading_again();

    // What the status line shows while the flow stands in B1 and nothing keeps the program from
    // working with a unit: the restart's text, what a failure left, or nothing (the settings'
    // text). notice tells whether it is no failure.
    StatusText idle_text(bool* notice) const;
    // What the status line shows for the connected unit in place of its revision text, or
    // nothing.
    StatusText unit_text() const;
    // Whether the bar stays on screen as the flow enters B1.
    bool keeps_bar() const { return current == Stage::restarting; }

signals:
    // The written unit has not come back in time: the status line is to be shown again.
    void returnOverdue();

private:
    void leave_text(const StatusText& text, const QString& unit);
    // text, with the advice to use another port as what to do once the connection has broken two
    // downloads to the unit in a row.
    StatusText with_port_advice(const StatusText& text, const QString& unit) const;
    void unit_did_not_come_back();
    StatusText check_failed();

    const QString carried_revision;
    const int return_wait_ms;
    QTimer return_timer;
    Stage current = Stage::idle;
    QString connected;            // the serial of the unit identified last
    QString upgraded;             // the serial of the unit being upgraded
    QString unread;               // the unit whose last read-back could not be made
    StatusText left;              // what the last failure left on the line
    QString left_for;             // the unit it concerns
    bool left_until_back = false; // it tells that the unit was waited for in vain
    StatusText protection;        // what the worker found keeps the image from the flash
    // Written in part: they hold no whole firmware. Each with the text that tells it.
    QHash<QString, StatusText> cut_units;
    // By serial: downloads in a row that the connection broke off (LIBUSB_ERROR_PIPE, ...).
    QHash<QString, int> port_failures;
};
