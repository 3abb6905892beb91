#pragma once

#include "device/option_bytes.h"
#include "dfu/unit_problem.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// A text of the code's own as the user sees it, and its English original for the log (read by
// support): the screen shows the user's language, the log keeps the English words. A text holds
// the reason on its first line and what to do on the others; vfu reports the two apart, and the
// records keep the English reason.
struct StatusText
{
    QString shown;
    QString english;
    QString shown_reason;
    QString shown_fix; // the lines after the reason, as one line
    QString english_reason;

    bool isEmpty() const { return shown.isEmpty(); }
};

Q_DECLARE_METATYPE(StatusText)

// The size of a problem text on the status line, in points.
constexpr int problem_text_points = 9;

// The status line's texts for the situations that the settings file has no text for: why the
// program cannot work with the connected unit, and what the user can do about it. A text may
// hold "\n" between its lines.
class StatusTexts
{
    Q_DECLARE_TR_FUNCTIONS(StatusTexts)

public:
    // detail is the tool's own words where there are any; empty for none.
    static StatusText problem(UnitProblem problem, const QString& detail);
    static StatusText no_permission();
    static StatusText several_units();
    static StatusText units_share_serial();
    static StatusText unit_unreadable();
    static StatusText upgrade_cut();
    // A cut write whose unit left the bus before it could be read back.
    static StatusText upgrade_cut_unread();
    static StatusText tool_cannot_run(const QString& reason);
    static StatusText no_work_dir(const QString& folder, const QString& error);
    // A carried file that could not be unpacked into the temporary folder; cause is the
    // system's words, to_free the bytes that the folder lacks.
    static StatusText cannot_unpack(const QString& file, const QString& folder,
                                    const QString& cause, qint64 to_free);
    static StatusText verification_failed(const QString& revision);
    // sectors: the protected flash sectors, ascending.
    static StatusText write_protected(const QList<int>& sectors);
    static StatusText read_protected();
    // What keeps an image of image_size bytes from the unit's flash, as its option bytes tell
    // it: read protection, or write protection of sectors that the image covers. Empty when
    // they tell neither.
    static StatusText flash_protection(const FlashProtection& protection, qint64 image_size);
    static StatusText other_product(const QString& connected, const QString& expected);
    static StatusText blank_identity();
    static StatusText download_continues();
    // The download ended before the flash was touched.
    static StatusText not_written();
    // Between the write and the read-back: not a failure, shown in the usual colour.
    static StatusText unit_restarts();
    static StatusText unit_not_back(int seconds);
    // For a unit whose last download broke off, until it has been written whole.
    static StatusText last_upgrade_cut();
    // After the second transfer to one unit on one port that the connection broke off.
    static StatusText port_advice();
    // text's reason with the port advice as what to do, in place of text's own: another try on
    // the same port would most likely break off again.
    static StatusText with_port_advice(const StatusText& text);
    static StatusText damaged_files();
    // The unit failed to answer an erase: its flash may be erased in part.
    static StatusText erase_failed();
    // The read-back did not bring the whole flash: nothing is known of what it holds.
    static StatusText read_back_failed();
    static StatusText simulator_needs_bash();
    // The reasons of an attempt's end that only its record (the window's) or vfu's line tells:
    // English, like every reason that the records keep, and vfu has no other language. vfu
    // waited seconds for the written unit.
    static StatusText unit_not_back_on_bus(int seconds);
    // The window saw another unit identified where it waited for the written one.
    static StatusText another_unit_after_write();
    // Words of the program's own that have no translation: shown and logged as they are.
    static StatusText untranslated(const QString& text);
    // text with lines of detail after its own, in both languages alike; they join its fix.
    static StatusText with_lines(const StatusText& text, const QStringList& lines);

    // The text for the status label: escaped, lines joined by <br>, in the failure colour.
    static QString markup(const QString& text);
    // The same in the colour of the settings' texts, for what is no failure.
    static QString notice_markup(const QString& text);
    // The text for the log: one line.
    static QString plain(const QString& text);

private:
    // The whole texts, each with its reason and what to do taken apart.
    static StatusText parted(const QString& shown, const QString& english);
    // The translation of source and source itself, each with the same arguments filled in.
    static StatusText translated(const char* source);
    static StatusText translated(const char* source, const QString& arg);
    static StatusText translated(const char* source, const QString& arg1, const QString& arg2);
    // "524 KB", "1.5 MB": the size rounded up, in the user's language or in English.
    static QString size_text(qint64 bytes, bool in_english);
};
