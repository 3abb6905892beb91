/*
 * Turns the attempts of a period into one HTML page. check_report settles that the page has a
 * place to go and that the period is not empty. run_report then builds the filter, lets count()
 * fill the figures from the local file or the central store, derives the charts from them and
 * hands the finished page to write_page. A failed count ends the run before any page is made.
 * Without VFU_HAS_REPORT, run_report is replaced by one that only fails, so the command exists in
 * either build.
 */
#include "cli/report_command.h"

#include "cli/cli_arguments.h"
#include "cli/console_output.h"
#include "cli/exit_codes.h"
#include "cli/records_command.h"
#include "records/central_address.h"
#include "records/record_store.h"

#include <QCoreApplication>
#include <QDir>

#ifdef VFU_HAS_REPORT
#include "base/language.h"
#include "report/central_figures.h"
#include "report/local_figures.h"
#include "report/report_charts.h"
#include "report/report_page.h"
#include "report/report_texts.h"
#include "report/unit_pace.h"

#include <QApplication>
#include <QFileInfo>
#include <QSaveFile>
#endif

namespace {

// Named once, since the check, the option table and run_report must look the file up under the
// same key.
const QString html_option = QStringLiteral("--html");
const QString standard_output = QStringLiteral("-");

// Stands outside the #ifdef, so both builds refuse the same mistakes in the options.
QString check_report(CliRequest& request)
{
    if (!request.has(html_option))
        return QStringLiteral("report needs --html FILE (- for standard output)");
    // A missing option gives an invalid time, so the ends are compared only when both are given.
    const QDateTime since = request.options.value(QStringLiteral("--since")).toDateTime();
    const QDateTime until = request.options.value(QStringLiteral("--until")).toDateTime();
    // Equal ends are refused too: --since takes attempts at or after its time and --until those
    // before it, so 10:00 to 10:00 could hold none.
    if (since.isValid() && until.isValid() && until <= since)
        return QStringLiteral("report: the period from --since %1 to --until %2 holds no time")
            .arg(since.toUTC().toString(Qt::ISODate), until.toUTC().toString(Qt::ISODate));
    return QString();
}

#ifdef VFU_HAS_REPORT

// Options that were not given leave an invalid time or an empty station in the filter.
ReportFilter report_filter(const CliRequest& request)
{
    ReportFilter filter;
    filter.since = request.options.value(QStringLiteral("--since")).toDateTime();
    filter.until = request.options.value(QStringLiteral("--until")).toDateTime();
    filter.station = request.options.value(QStringLiteral("--station")).toString();
    return filter;
}

// Charts are graphics widgets, which need a QApplication; without a display it draws on
// Qt's offscreen platform, so that a bench or a server without one makes the page too.
QCoreApplication* widget_application(int& argc, char** argv)
{
    // Must be set before the QApplication is made, whose constructor picks the platform. It also
    // replaces a value from the user's environment, so a desktop session draws offscreen as well.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // argc is passed on by reference and QApplication goes on using it, so the caller's variable
    // has to outlive the application.
    return new QApplication(argc, argv);
}

// The figures of the period, from this station's file or the line's server; false after
// saying why.
bool count(const CliRequest& request, const ReportFilter& filter, ReportFigures* figures, int* code)
{
    // For local figures only the store's path is used and open() is not called; with --central it
    // is opened, because the address is a setting inside it.
    RecordStore store;
    QString cause;
    if (!request.has(QStringLiteral("--central"))) {
        if (count_local_figures(store.path(), filter, figures, &cause))
            return true;
        *code = fail(QStringLiteral("the records cannot be read: ") + cause);
        return false;
    }
    QString text;
    CentralAddress address;
    if (!store.open()) {
        *code = fail(QStringLiteral("the records cannot be read: ") + store.error_detail());
        return false;
    }
    if (!kept_central_address(store, &text, &address, &cause)) {
        *code = fail(cause);
        return false;
    }
    // Tested before the address is used: with an empty text kept_central_address returns true
    // without filling the address in.
    if (text.isEmpty()) {
        *code = fail(QStringLiteral("records are kept only on this station: no central store "
                                    "is set (vfu records central ADDRESS sets one)"));
        return false;
    }
    if (count_central_figures(address, filter, figures, &cause))
        return true;
    *code = fail(
        QStringLiteral("the line's records cannot be read from %1: %2").arg(address.text(), cause));
    return false;
}

// The page whole or not at all: written beside the file and renamed over it once complete.
int write_page(const QString& file, const QByteArray& page, qint64 attempts)
{
    // No closing line is written here, as it would end up inside the page when standard output is
    // redirected to a file.
    if (file == standard_output) {
        write_out(page);
        return exit_done;
    }
    QSaveFile out(file);
    // The chain stops at the first step that fails, so a short write never reaches commit() and a
    // file already there stays as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(page) != page.size() || !out.commit())
        return fail(QStringLiteral("the page cannot be written to %1: %2")
                        .arg(QDir::toNativeSeparators(file), out.errorString()));
    write_out(QStringLiteral("The report of %1 attempt%2 is in %3.\n")
                  .arg(attempts)
                  .arg(attempts == 1 ? QString() : QStringLiteral("s"))
                  .arg(QDir::toNativeSeparators(file))
                  .toUtf8());
    return exit_done;
}

int run_report(const CliRequest& request)
{
    const ReportFilter filter = report_filter(request);
    ReportFigures figures;
    // count() sets this on each path that returns false, and it is then the command's exit code.
    int code = exit_failure;
    if (!count(request, filter, &figures, &code))
        return code;
    // The page in the user's language, as the window speaks it.
    install_translation();
    // QFileInfo gives 0 for a file that does not exist, and that size would then go into the pace
    // the charts are given.
    const qint64 image_bytes = QFileInfo(QStringLiteral(":resources/firmware.bin")).size();
    const QList<ReportChart> charts = report_charts(figures, unit_pace_ms(image_bytes));
    // Asks for the same option as count() does, so that the page and its figures agree on the
    // source.
    const ReportContext context{request.has(QStringLiteral("--central")), filter,
                                QDateTime::currentDateTimeUtc(), ReportTexts::language()};
    // Turned into UTF-8 first, since write_page compares the bytes written with the page's size in
    // bytes.
    return write_page(request.options.value(html_option).toString(),
                      report_page(figures, charts, context).toUtf8(), figures.attempts);
}

#else

// As a missing PostgreSQL driver is told: the build lacks a part, so the command cannot run.
int run_report(const CliRequest&)
{
    return fail(QStringLiteral("this build of vfu has no report: it was built without Qt Charts "
                               "and Qt Svg (Debian: libqt5charts5-dev, libqt5svg5-dev)"));
}

#endif

} // namespace

const Command report_command = [] {
    Command command;
    command.name = QStringLiteral("report");
    command.description = QStringList{
        QStringLiteral("one HTML page of the period's attempts, to look at or print: the "
                       "figures, charts by hour, station, reason, phase and bus path, and the "
                       "units whose last attempt did not end whole; this station's records, or "
                       "with --central every station's from the line's server; it opens no "
                       "unit")};
    command.usage = QStringList{QStringLiteral("report --html FILE [options]")};
    command.examples =
        QStringList{QStringLiteral("vfu report --html today.html --since 2026-12-17"),
                    QStringLiteral("vfu report --central --since 2026-12-14 --until 2026-12-20 "
                                   "--html week.html"),
                    QStringLiteral("vfu report --station bench-3 --html - > bench-3.html")};
    command.options = {
        {QStringLiteral("--since"),
         QStringLiteral("attempts started at or after DATE (2026-12-17, or an ISO 8601 date-time; "
                        "UTC unless it names a zone)")},
        {QStringLiteral("--until"),
         QStringLiteral("attempts started before DATE (a day alone: up to its end)")},
        {QStringLiteral("--station"), QStringLiteral("the attempts of that station only")},
        {QStringLiteral("--central"),
         QStringLiteral("every station's records, from the central store that vfu records "
                        "central set (read only)")},
        {html_option, QStringLiteral("where the page goes; - for standard output")},
    };
    command.check = check_report;
    command.run = run_report;
#ifdef VFU_HAS_REPORT
    // Set under the same condition that compiles widget_application; otherwise the field keeps its
    // default.
    command.application = widget_application;
#endif
    return command;
}();
