/*
 * Builds the messages for the user, each as a StatusText that holds the translated and the English
 * wording side by side. A named text hands its marked source to translated(), which looks it up
 * with tr() and keeps the source itself as the English version. Both then go through parted(),
 * which splits them at the first line feed: the line before it is the reason, the lines after it
 * are what to do. That line feed therefore carries meaning, in the sources and in their
 * translations. problem() and flash_protection() only choose among the named texts, and the markup
 * functions turn a finished text into rich text.
 */
#include "base/status_texts.h"

#include "base/platform.h"
#include "base/udev_rule.h"

#include <QLocale>

namespace {

// The reason: the text's first line.
QString first_line(const QString& text)
{
    // A text without a line feed is returned whole, so a message of one line is all reason.
    return text.section(QLatin1Char('\n'), 0, 0);
}

// What to do: the lines after the first, as one line.
QString later_lines(const QString& text)
{
    // Gives an empty string when there is no second line; "a\nb\nc" gives "b c".
    return StatusTexts::plain(text.section(QLatin1Char('\n'), 1));
}

} // namespace

StatusText StatusTexts::parted(const QString& shown, const QString& english)
{
    // The values reach StatusText's fields by position, and all five are QStrings: the compiler
    // would not notice a swapped pair.
    return {shown, english, first_line(shown), later_lines(shown), first_line(english)};
}

StatusText StatusTexts::untranslated(const QString& text)
{
    // Both versions are the same English text, so the user sees it in English whatever the
    // language.
    return parted(text, text);
}

StatusText StatusTexts::with_lines(const StatusText& text, const QStringList& lines)
{
    // The leading line feed keeps the added lines out of the reason: "A\nB" with C and D becomes
    // "A\nB\nC\nD", with A as the reason and "B C D" as what to do. The lines go into both
    // versions as they stand, so the caller must not expect them to be translated.
    const QString more = QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    return parted(text.shown + more, text.english + more);
}

StatusText StatusTexts::translated(const char* source)
{
    // tr() gets a variable here, which Qt's lupdate cannot collect. Each caller must therefore
    // wrap its literal in QT_TR_NOOP, or the text never reaches the translation files.
    return parted(tr(source), QString::fromUtf8(source));
}

StatusText StatusTexts::translated(const char* source, const QString& arg)
{
    // The argument goes in after the lookup, because the translation is found by the source with
    // its %1 still in place.
    return parted(tr(source).arg(arg), QString::fromUtf8(source).arg(arg));
}

StatusText StatusTexts::translated(const char* source, const QString& arg1, const QString& arg2)
{
    // Both at once: an argument that holds "%2" must stay as it is.
    return parted(tr(source).arg(arg1, arg2), QString::fromUtf8(source).arg(arg1, arg2));
}

StatusText StatusTexts::problem(UnitProblem problem, const QString& detail)
{
    // Only tool_failed uses detail; for the other problems it is ignored.
    switch (problem) {
    case UnitProblem::no_permission:
        return no_permission();
    case UnitProblem::several_units:
        return several_units();
    case UnitProblem::units_share_serial:
        return units_share_serial();
    case UnitProblem::unit_unreadable:
        return unit_unreadable();
    case UnitProblem::tool_failed:
        return tool_cannot_run(detail);
    // Told before the unit is read again: the flash may even hold the whole image (a cut at
    // its last block, which holds only erased bytes).
    case UnitProblem::upgrade_cut:
        return upgrade_cut_unread();
    case UnitProblem::read_protected:
        return read_protected();
    case UnitProblem::erase_failed:
        return erase_failed();
    case UnitProblem::none:
        break;
    }
    // No problem gives an empty text, which callers can tell by isEmpty().
    return StatusText();
}

StatusText StatusTexts::no_permission()
{
    // Windows opens the unit for dfu-util only once it is bound to the WinUSB driver.
    if (compiled_platform == windows)
        return translated(
            QT_TR_NOOP("The unit is connected, but Windows does not let this tool open it.\n"
                       "Bind its DFU bootloader to WinUSB once with Zadig (zadig.akeo.ie), then "
                       "reconnect the unit."));
    // The package installs the rule itself; a program run from a source tree has the script.
    if (udev_rule_installed())
        return translated(QT_TR_NOOP(
            "The unit is connected, but you have no permission to open it.\n"
            "Reconnect the unit. If that does not help, reload the udev rules or restart the "
            "computer."));
    // What is left is a system other than Windows without the rule, so the advice is to install
    // it. With the rule in place, only a reconnect or a reload could still help.
    return translated(QT_TR_NOOP(
        "The unit is connected, but you have no permission to open it.\n"
        "Install the udev rule (scripts/install-udev-rule.sh), then reconnect the unit."));
}

StatusText StatusTexts::simulator_needs_bash()
{
    return translated(
        QT_TR_NOOP("Simulator mode needs bash, and none was found on PATH.\n"
                   "Install one (e.g. Git for Windows) or start the program without \"-s\"."));
}

StatusText StatusTexts::several_units()
{
    return translated(QT_TR_NOOP("More than one unit is connected.\n"
                                 "Connect only the unit that you want to upgrade."));
}

StatusText StatusTexts::units_share_serial()
{
    return translated(QT_TR_NOOP("More than one unit is connected, two of them with the same "
                                 "serial number.\n"
                                 "Connect only the unit that you want to upgrade."));
}

StatusText StatusTexts::upgrade_cut()
{
    // States outright that the unit will not work, so it belongs where a read-back has shown that
    // the flash differs, as in cut_read_back_verdict(). Without a read-back, upgrade_cut_unread()
    // is the one to use.
    return translated(QT_TR_NOOP(
        "The upgrade was cut off: the unit will not work until its firmware is written "
        "again.\n"
        "Start the unit in bootloader mode, connect it, then click the upgrade button."));
}

StatusText StatusTexts::upgrade_cut_unread()
{
    // Makes no claim about whether the unit still works, since nothing has read its flash.
    return translated(QT_TR_NOOP(
        "The upgrade was cut off and the unit could not be read back: write its firmware "
        "again.\n"
        "Start the unit in bootloader mode, connect it, then click the upgrade button."));
}

StatusText StatusTexts::unit_unreadable()
{
    return translated(QT_TR_NOOP("The unit could not be read.\n"
                                 "Disconnect it and connect it again."));
}

StatusText StatusTexts::tool_cannot_run(const QString& reason)
{
    // The argument stands on the second line, so it ends up in the part on what to do, not in the
    // reason. Line feeds in it become spaces there but stay in the full text.
    return translated(
        QT_TR_NOOP("The helper program dfu-util cannot run, so no unit can be upgraded.\n"
                   "Reason: %1"),
        reason);
}

StatusText StatusTexts::no_work_dir(const QString& folder, const QString& error)
{
    return translated(QT_TR_NOOP("Cannot create the working folder %1: %2\n"
                                 "No unit can be upgraded. Check the temporary folder (TMPDIR)."),
                      folder, error);
}

StatusText StatusTexts::cannot_unpack(const QString& file, const QString& folder,
                                      const QString& cause, qint64 to_free)
{
    // Windows takes its temporary folder from TMP, the others from TMPDIR.
    const QString variable =
        compiled_platform == windows ? QStringLiteral("TMP") : QStringLiteral("TMPDIR");
    // Kept in a variable because translated() cannot be used: it puts the same arguments into both
    // versions, while %4 differs between them in its unit text and decimal separator.
    const char* source = QT_TR_NOOP("Cannot unpack %1 into %2: %3\n"
                                    "Free %4 there, or set %5 to a folder with more room.");
    // All at once, as in translated(): an argument may hold "%4".
    return parted(
        tr(source).arg(file, folder, cause, size_text(to_free, false), variable),
        QString::fromUtf8(source).arg(file, folder, cause, size_text(to_free, true), variable));
}

QString StatusTexts::size_text(qint64 bytes, bool in_english)
{
    constexpr qint64 kilo = 1024;
    // Sizes up to 1,024,000 bytes are told in KB, so the number never goes above 1000; larger ones
    // are told in MB.
    if (bytes <= 1000 * kilo) {
        // Rounded up as well: 1025 bytes give 2 KB.
        const qint64 kilobytes = (bytes + kilo - 1) / kilo;
        return (in_english ? QStringLiteral("%1 KB") : tr("%1 KB")).arg(kilobytes);
    }
    // Tenths of a megabyte, rounded up: freeing what is named is always enough.
    const qint64 tenths = (bytes * 10 + kilo * kilo - 1) / (kilo * kilo);
    // The decimal separator is the user's.
    const QLocale locale = in_english ? QLocale::c() : QLocale();
    // 1,500,000 bytes make 15 tenths, told as "1.5 MB" in English and "1,5 MB" under a German
    // locale. The division by ten comes last, so the rounding up is done in whole numbers.
    return (in_english ? QStringLiteral("%1 MB") : tr("%1 MB"))
        .arg(locale.toString(double(tenths) / 10, 'f', 1));
}

StatusText StatusTexts::verification_failed(const QString& revision)
{
    return translated(
        QT_TR_NOOP("Verification failed: the unit does not hold firmware version %1.\n"
                   "Click the upgrade button to write the firmware again."),
        revision);
}

// No "try again": nothing this tool does can write a protected flash. One sector and several
// take a text each: the program's languages tell them apart by the noun alone.
StatusText StatusTexts::write_protected(const QList<int>& sectors)
{
    if (sectors.size() == 1)
        return translated(
            QT_TR_NOOP("The unit's flash is write-protected (sector %1): the firmware cannot be "
                       "written.\n"
                       "A service unprotect removes the protection and erases the unit; this tool "
                       "never does it."),
            sector_list(sectors));
    // An empty list would land here and name no sector; flash_protection() returns before that can
    // happen.
    return translated(
        QT_TR_NOOP("The unit's flash is write-protected (sectors %1): the firmware cannot be "
                   "written.\n"
                   "A service unprotect removes the protection and erases the unit; this tool "
                   "never does it."),
        sector_list(sectors));
}

StatusText StatusTexts::read_protected()
{
    return translated(
        QT_TR_NOOP("The unit's flash is read-protected: its firmware can be neither written nor "
                   "read back.\n"
                   "A service unprotect removes the protection and erases the unit; this tool "
                   "never does it."));
}

StatusText StatusTexts::flash_protection(const FlashProtection& protection, qint64 image_size)
{
    // Read protection comes first and alone, because its text already says that the unit cannot be
    // written either; naming sectors would add nothing.
    if (protection.read_protected())
        return read_protected();
    const QList<int> hit = protection.protected_in_image(image_size);
    // An empty text must mean that nothing is in the way: read_back_finding() takes any other
    // protection text as the cause of a mismatch.
    if (hit.isEmpty())
        return StatusText();
    return write_protected(hit);
}

StatusText StatusTexts::other_product(const QString& connected, const QString& expected)
{
    return translated(QT_TR_NOOP("Connected to a %1.\n"
                                 "This tool upgrades only the %2."),
                      connected, expected);
}

StatusText StatusTexts::blank_identity()
{
    return translated(QT_TR_NOOP("This unit cannot be identified: its identity area is blank.\n"
                                 "Please contact service."));
}

StatusText StatusTexts::download_continues()
{
    // Short enough for the status line; the program ends by itself once the write is done.
    return translated(
        QT_TR_NOOP("The firmware is still being written. Do not disconnect the unit."));
}

StatusText StatusTexts::not_written()
{
    // The promise that the unit was not changed holds only for a download that ended before
    // touching the flash; download_verdict() pairs this text with RevisionAfter::before.
    return translated(QT_TR_NOOP("The firmware could not be written; the unit was not changed.\n"
                                 "Click the upgrade button to try again."));
}

StatusText StatusTexts::unit_restarts()
{
    return translated(QT_TR_NOOP("The firmware is written; the unit is restarting.\n"
                                 "Keep it connected: it is read back next."));
}

StatusText StatusTexts::unit_not_back(int seconds)
{
    return translated(QT_TR_NOOP("The unit did not come back within %1 s after the write.\n"
                                 "Start it in bootloader mode and connect it again to check it."),
                      QString::number(seconds));
}

StatusText StatusTexts::last_upgrade_cut()
{
    return translated(QT_TR_NOOP("The last upgrade was cut off: write the firmware again.\n"
                                 "Click the upgrade button."));
}

StatusText StatusTexts::port_advice()
{
    // Kept free of line feeds so that with_port_advice() can add it as a single line.
    return translated(QT_TR_NOOP("Transfers to this unit failed twice on this USB port. Connect "
                                 "it to another port, directly (not through a hub)."));
}

StatusText StatusTexts::with_port_advice(const StatusText& text)
{
    // The advice replaces what the text said to do and is not added to it: only the reason is
    // taken over. read_back_failed() keeps its first line, but "Disconnect it and connect it
    // again" gives way to the change of port.
    const StatusText advice = port_advice();
    return parted(text.shown_reason + QLatin1Char('\n') + advice.shown,
                  text.english_reason + QLatin1Char('\n') + advice.english);
}

StatusText StatusTexts::damaged_files()
{
    return translated(QT_TR_NOOP("The program's files are damaged, so no unit can be upgraded.\n"
                                 "Reinstall the program."));
}

StatusText StatusTexts::erase_failed()
{
    return translated(
        QT_TR_NOOP("The unit's flash could not be erased: the unit will not work until its "
                   "firmware is written again.\n"
                   "Click the upgrade button to write it again."));
}

StatusText StatusTexts::read_back_failed()
{
    // The advice must not mention the upgrade button, because read_back_verdict() marks this fix
    // with fix_told, to be told by vfu as well.
    return translated(
        QT_TR_NOOP("The unit could not be read back, so its firmware was not checked.\n"
                   "Disconnect it and connect it again to read it again."));
}

StatusText StatusTexts::unit_not_back_on_bus(int seconds)
{
    // Without a line feed the whole text is the reason, so the advice in it goes along wherever
    // only the reason is used.
    return untranslated(QStringLiteral("The unit did not come back on the bus within %1 s after "
                                       "the write. Disconnect it, start it in its bootloader "
                                       "again and verify it.")
                            .arg(seconds));
}

StatusText StatusTexts::another_unit_after_write()
{
    return untranslated(
        QStringLiteral("The unit did not come back after the write; another unit was connected."));
}

namespace {

QString coloured_markup(const QString& text, const char* colour)
{
    // Escaping has to come before the line breaks go in; the other way round, the "<br>" tags
    // would be escaped too and appear as text.
    QString lines = text.toHtmlEscaped();
    lines.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    // The text goes in last because each arg() call replaces the lowest marker left: put in
    // earlier, a text that holds "%3" would have it replaced by a later argument.
    return QStringLiteral("<span style=\"color:%1; font-size:%2pt\">%3</span>")
        .arg(QLatin1String(colour))
        .arg(problem_text_points)
        .arg(lines);
}

} // namespace

QString StatusTexts::markup(const QString& text)
{
    return coloured_markup(text, "#b00000");
}

QString StatusTexts::notice_markup(const QString& text)
{
    return coloured_markup(text, "#000000");
}

QString StatusTexts::plain(const QString& text)
{
    // Works on a copy, since replace() changes the string it is called on.
    return QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
}
