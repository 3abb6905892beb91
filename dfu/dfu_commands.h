#pragma once

#include "dfu/listing_log.h"
#include "dfu/unit_problem.h"
#include "dfu/unit_selector.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// What a device listing shows.
enum DfuListClass
{
    no_dfu_device = 0,
    one_dfu_device = 1,
    invalid_dfu_device = 2,
    multiple_dfu_devices = 3,
};

struct DeviceListing
{
    DfuListClass kind = no_dfu_device;
    QStringList serials;
    int count = 0;
};

struct ScanResult
{
    int error = 1;
    QStringList serials;
    // Why the scan found no single unit to work with, as far as the tool tells: none,
    // no_permission, several_units or tool_failed.
    UnitProblem problem = UnitProblem::none;
    QString detail; // for tool_failed: what went wrong
};

// One DfuSe unit of a listing: its serial and where it sits on the bus ("1-2").
struct ListedUnit
{
    QString serial;
    QString path;
    int devnum = 0; // its device number on the bus: new at every appearance

    // Both: units may share a serial, and the place stays across the unit's restart.
    UnitSelector selector() const { return {serial, path}; }
    // Tells units apart where their serials do not: "<serial>@<path>".
    QString key() const { return serial + QLatin1Char('@') + path; }
};

// Every unit on the bus, for a front end that works with several at once.
struct UnitListing
{
    bool listed = false; // the tool ran to its end
    QString detail;      // when it did not: what went wrong
    QList<ListedUnit> units;
    int unopened = 0; // units that the tool saw but was not allowed to open
    // The device numbers of the units that the tool could not open while other runs of this
    // program were in progress: one of those may hold them (WinUSB lets one process open a
    // device at a time), so they are busy, not closed to this user. Not counted in unopened.
    QList<int> busy;
};

// The exact standard output of the bundled tool for "-V".
extern const QString expected_version_banner;
// Its version alone, as the banner's first line gives it: "0.11".
QString bundled_tool_version();

const QRegularExpression& found_dfu_pattern();
const QRegularExpression& serial_pattern();

ScanResult scan_devices();
DeviceListing parse_device_list(const QString& output);
// Lists the bus once and tells every unit apart by its serial. A unit that is named is the only
// one listed, and the only one the tool opens. log says whether the listing's run is logged.
UnitListing list_units(const UnitSelector& unit = UnitSelector(),
                       ListingLog log = ListingLog::quiet);
// The units of a listing in the tool's order, each once; a line without a serial is left out.
// Units that report the same serial are told apart by their places on the bus.
QList<ListedUnit> parse_listed_units(const QString& output);
// The places of the other units of the list that report the unit's serial; empty for none.
QStringList paths_sharing_serial(const QList<ListedUnit>& units, const ListedUnit& unit);
// Whether the tool's standard error says that a unit could not be opened for lack of rights.
bool reports_access_denied(const QString& errors);
// How many units the tool's standard error says it could not open for lack of rights.
int access_denied_count(const QString& errors);
// Runs "-V" and compares the banner. On failure, reason (when given) says what went wrong.
bool execution_test(QString* reason = nullptr);
void remove_file_if_exists(const QString& path);
int file_size(const QString& path);
