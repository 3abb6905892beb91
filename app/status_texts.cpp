/*
 * Builds the messages for the user and keeps the way back from each translated message to its
 * English wording. A function for one message passes its English literal and any values to
 * translated(), which fills both language versions and remembers the pair; english() later finds
 * the original by the text shown. The messages are plain text with '\n' between lines. markup()
 * turns that into rich text for a label, and plain() into a single line for the log or a tooltip.
 */
#include "app/status_texts.h"

#include "app/platform.h"

#include <QHash>

namespace {

// The English original of every translated text handed out: the screen shows the user's
// language, the log (read by support) keeps the English words. GUI thread only.
QHash<QString, QString>& originals()
{
    static QHash<QString, QString> texts;
    return texts;
}

QString with_args(QString text, const QStringList& args)
{
    // Two values go in with one call, which replaces both placeholders in a single pass: a folder
    // named "a%2" keeps its "%2". Two chained calls would put the second value into that name. Any
    // other number of values leaves the text as it is, so a message with three placeholders needs
    // a case of its own.
    switch (args.size()) {
    case 1:
        return text.arg(args.at(0));
    case 2:
        return text.arg(args.at(0), args.at(1));
    default:
        return text;
    }
}

} // namespace

QString StatusTexts::translated(const char* source, const QStringList& args)
{
    // The translation is looked up with the placeholders still in place, since the literal is the
    // key; values filled in earlier would make the lookup miss.
    const QString shown = with_args(tr(source), args);
    const QString english = with_args(QString::fromUtf8(source), args);
    // Without a translation both versions are equal and nothing is stored; english() then returns
    // its argument, which is already English.
    if (shown != english)
        originals().insert(shown, english);
    return shown;
}

QString StatusTexts::english(const QString& text)
{
    // The key is the exact string that translated() returned. A text that has been through
    // markup() or had its line breaks replaced by plain() is not found and comes back unchanged,
    // so the English must be fetched first.
    return originals().value(text, text);
}

QString StatusTexts::problem(UnitProblem problem, const QString& detail)
{
    // Only tool_failed uses detail. There is no default case, so a compiler can warn when a new
    // UnitProblem has no text here; none gives an empty string.
    switch (problem) {
    case UnitProblem::no_permission:
        return no_permission();
    case UnitProblem::several_units:
        return several_units();
    case UnitProblem::unit_unreadable:
        return unit_unreadable();
    case UnitProblem::tool_failed:
        return tool_cannot_run(detail);
    case UnitProblem::upgrade_cut:
        return upgrade_cut();
    case UnitProblem::none:
        break;
    }
    return QString();
}

QString StatusTexts::no_permission()
{
    // Windows opens the unit for dfu-util only once it is bound to the WinUSB driver.
    if (compiled_platform == windows)
        return translated(
            QT_TR_NOOP("The unit is connected, but Windows does not let this tool open it.\n"
                       "Bind its DFU bootloader to WinUSB once with Zadig (zadig.akeo.ie), then "
                       "reconnect the unit."));
    // Every platform other than windows gets this text.
    return translated(QT_TR_NOOP(
        "The unit is connected, but you have no permission to open it.\n"
        "Install the udev rule (scripts/install-udev-rule.sh), then reconnect the unit."));
}

QString StatusTexts::simulator_needs_bash()
{
    return translated(
        QT_TR_NOOP("Simulator mode needs bash, and none was found on PATH.\n"
                   "Install one (e.g. Git for Windows) or start the program without \"-s\"."));
}

QString StatusTexts::several_units()
{
    return translated(QT_TR_NOOP("More than one unit is connected.\n"
                                 "Connect only the unit that you want to upgrade."));
}

QString StatusTexts::upgrade_cut()
{
    return translated(QT_TR_NOOP(
        "The upgrade was cut off: the unit will not work until its firmware is written "
        "again.\n"
        "Start the unit in bootloader mode, connect it, then click the upgrade button."));
}

QString StatusTexts::unit_unreadable()
{
    return translated(QT_TR_NOOP("The unit could not be read.\n"
                                 "Disconnect it and connect it again."));
}

QString StatusTexts::tool_cannot_run(const QString& reason)
{
    // The reason is not translated here; it enters the shown and the English version alike.
    return translated(
        QT_TR_NOOP("The helper program dfu-util cannot run, so no unit can be upgraded.\n"
                   "Reason: %1"),
        {reason});
}

QString StatusTexts::no_work_dir(const QString& folder, const QString& error)
{
    return translated(QT_TR_NOOP("Cannot create the working folder %1: %2\n"
                                 "No unit can be upgraded. Check the temporary folder (TMPDIR)."),
                      {folder, error});
}

QString StatusTexts::verification_failed(const QString& revision)
{
    return translated(
        QT_TR_NOOP("Verification failed: the unit does not hold firmware version %1.\n"
                   "Click the upgrade button to write the firmware again."),
        {revision});
}

QString StatusTexts::other_product(const QString& connected, const QString& expected)
{
    // The numbers tie the values to their places, connected to %1 and expected to %2, so a
    // translation may name them in the other order.
    return translated(QT_TR_NOOP("Connected to a %1.\n"
                                 "This tool upgrades only the %2."),
                      {connected, expected});
}

QString StatusTexts::blank_identity()
{
    return translated(QT_TR_NOOP("This unit cannot be identified: its identity area is blank.\n"
                                 "Please contact service."));
}

QString StatusTexts::download_continues()
{
    // Short enough for the status line; the program ends by itself once the write is done.
    return translated(
        QT_TR_NOOP("The firmware is still being written. Do not disconnect the unit."));
}

QString StatusTexts::damaged_files()
{
    return translated(QT_TR_NOOP("The program's files are damaged, so no unit can be upgraded.\n"
                                 "Reinstall the program."));
}

QString StatusTexts::markup(const QString& text)
{
    // Escaping comes before the line breaks are replaced, or the "<br>" tags would be escaped too
    // and appear as text. "a<b\nc" becomes "a&lt;b<br>c".
    QString lines = text.toHtmlEscaped();
    lines.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    // fitted_problem_markup measures line widths at problem_text_points, so a change of the font
    // size here has to be made there as well, or lines are shortened at the wrong width.
    return QStringLiteral("<span style=\"color:#b00000; font-size:9pt\">%1</span>").arg(lines);
}

QString StatusTexts::plain(const QString& text)
{
    // replace() changes the string it is called on, hence the copy. Nothing is escaped, so the
    // result is for places that take plain text.
    return QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
}
