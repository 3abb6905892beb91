#include "dfu/dfu_commands.h"

#include "dfu/process_runner.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {
// The Windows console build of the tool ends its lines with CR LF.
#ifdef Q_OS_WIN
constexpr bool tool_ends_lines_with_cr = true;
#else
constexpr bool tool_ends_lines_with_cr = false;
#endif
} // namespace

// What the bundled dfu-util 0.11 prints for "-V", byte for byte.
const QString expected_version_banner =
    QStringLiteral("dfu-util 0.11\n"
                   "\n"
                   "Copyright 2005-2009 Weston Schmidt, Harald Welte and OpenMoko Inc.\n"
                   "Copyright 2010-2021 Tormod Volden and Stefan Schmidt\n"
                   "This program is Free Software and has ABSOLUTELY NO WARRANTY\n"
                   "Please report bugs to http://sourceforge.net/p/dfu-util/tickets/\n"
                   "\n");

QString bundled_tool_version()
{
    return expected_version_banner.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char(' '), 1);
}

// Compiled on first use; a function-local static is initialised once even when two threads
// get here together, and only read afterwards.
const QRegularExpression& found_dfu_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("^Found DFU: \\[0483:df11\\] ver=2200"));
    return pattern;
}

const QRegularExpression& serial_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("serial=\"([0-9a-fA-F]+)\""));
    return pattern;
}

namespace {

QStringList selected_lines(const QString& output)
{
    QStringList selected;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (found_dfu_pattern().match(line).hasMatch())
            selected << line;
    }
    return selected;
}

DfuListClass classify(int serial_count, int line_count)
{
    if (serial_count == 0)
        return no_dfu_device;
    if (serial_count > 1)
        return multiple_dfu_devices;
    // A DfuSe bootloader always shows its four alternate settings.
    return line_count == 4 ? one_dfu_device : invalid_dfu_device;
}

} // namespace

DeviceListing parse_device_list(const QString& output)
{
    DeviceListing listing;
    const QStringList lines = selected_lines(output);
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = serial_pattern().match(line);
        if (!match.hasMatch()) {
            // A unit that does not report a usable serial cannot be told apart from another.
            qDebug() << line;
            listing.kind = no_dfu_device;
            listing.count = 0;
            return listing;
        }
        // The interfaces of one unit follow each other, so one serial stands for one unit.
        const QString serial = match.captured(1);
        if (listing.serials.isEmpty() || listing.serials.last() != serial)
            listing.serials << serial;
    }
    listing.count = listing.serials.size();
    listing.kind = classify(listing.count, lines.size());
    return listing;
}

QList<ListedUnit> parse_listed_units(const QString& output)
{
    static const QRegularExpression path_pattern(QStringLiteral("path=\"([^\"]*)\""));
    static const QRegularExpression devnum_pattern(QStringLiteral("devnum=(\\d+)"));
    QList<ListedUnit> units;
    for (const QString& line : selected_lines(output)) {
        const ListedUnit unit = {serial_pattern().match(line).captured(1),
                                 path_pattern.match(line).captured(1),
                                 devnum_pattern.match(line).captured(1).toInt()};
        // The interfaces of one unit share its serial and its place; a line without a serial
        // names no unit. Two units may report one serial: their places tell them apart.
        const bool known = std::any_of(units.begin(), units.end(), [&](const ListedUnit& seen) {
            return seen.serial == unit.serial && seen.path == unit.path;
        });
        if (!unit.serial.isEmpty() && !known)
            units.append(unit);
    }
    return units;
}

QStringList paths_sharing_serial(const QList<ListedUnit>& units, const ListedUnit& unit)
{
    QStringList paths;
    for (const ListedUnit& other : units) {
        if (other.serial == unit.serial && other.path != unit.path)
            paths << other.path;
    }
    return paths;
}

// Linux says ACCESS without the udev rule; Windows says NOT_SUPPORTED while the unit is not
// bound to WinUSB. Each unit that cannot be opened has a line of its own.
int access_denied_count(const QString& errors)
{
    static const QRegularExpression pattern(
        QStringLiteral("Cannot open DFU device 0483:df11 .*LIBUSB_ERROR_(ACCESS|NOT_SUPPORTED)"));
    int count = 0;
    for (auto matches = pattern.globalMatch(errors); matches.hasNext(); matches.next())
        ++count;
    return count;
}

bool reports_access_denied(const QString& errors)
{
    return access_denied_count(errors) > 0;
}

namespace {

QString tool_failure_detail(const ProcessResult& result)
{
    QString errors = first_error_line(result);
    if (!errors.isEmpty())
        return errors;
    if (result.exitCode == -1)
        return QStringLiteral("it could not be started or did not end normally");
    return QStringLiteral("exit code %1").arg(result.exitCode);
}

bool serial_shared(const QList<ListedUnit>& units)
{
    return std::any_of(units.begin(), units.end(), [&](const ListedUnit& unit) {
        return !paths_sharing_serial(units, unit).isEmpty();
    });
}

UnitProblem listing_problem(const DeviceListing& listing, const ProcessResult& result)
{
    // Two units that report one serial look like one unit with too many interfaces.
    if (serial_shared(parse_listed_units(result.output)))
        return UnitProblem::units_share_serial;
    if (listing.kind == multiple_dfu_devices)
        return UnitProblem::several_units;
    if (listing.kind == no_dfu_device && reports_access_denied(result.errors) &&
        !result.others_overlapped)
        return UnitProblem::no_permission;
    return UnitProblem::none;
}

} // namespace

ScanResult scan_devices()
{
    ScanResult scan;
    const ProcessResult result = run_command(cmd_list);
    if (result.exitCode != 0) {
        scan.problem = UnitProblem::tool_failed;
        scan.detail = tool_failure_detail(result);
        return scan;
    }
    const DeviceListing listing = parse_device_list(result.output);
    scan.error = listing.kind == one_dfu_device ? 0 : 1;
    scan.serials = listing.serials;
    scan.problem = listing_problem(listing, result);
    return scan;
}

UnitListing list_units(const UnitSelector& unit, ListingLog log)
{
    UnitListing listing;
    const ProcessResult result = run_command(cmd_list, QStringList(), unit, ProgressReport(), log);
    if (result.exitCode != 0) {
        listing.detail = tool_failure_detail(result);
        return listing;
    }
    listing.listed = true;
    listing.units = parse_listed_units(result.output);
    listing.unopened = access_denied_count(result.errors);
    if (result.others_overlapped) {
        listing.busy = devices_refusing_access(result.errors);
        listing.unopened -= listing.busy.size();
    }
    return listing;
}

bool execution_test(QString* reason)
{
    const ProcessResult result = run_command(cmd_version);
    QString output = result.output;
    if (tool_ends_lines_with_cr)
        output.remove(QLatin1Char('\r'));

    const bool as_expected = output == expected_version_banner;
    const QString detail = as_expected ? QStringLiteral("as expected") : output;
    const char* status = result.exitCode == 0 ? "ok" : "bad";
    qInfo() << "Result of execution test: status was" << status << "and output:" << detail;
    if (reason && result.exitCode != 0)
        *reason = tool_failure_detail(result);
    else if (reason && !as_expected)
        *reason = QStringLiteral("it is not the expected version (%1)")
                      .arg(expected_version_banner.section(QLatin1Char('\n'), 0, 0));
    return result.exitCode == 0 && as_expected;
}

void remove_file_if_exists(const QString& path)
{
    if (QFileInfo(path).isFile())
        QFile::remove(path);
}

int file_size(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return static_cast<int>(file.size());
}
