#pragma once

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

// Why a scan found no single unit to work with, as far as the tool tells.
enum class ScanProblem
{
    none,
    no_permission, // a unit is on the bus, but this user may not open it
    several_units, // more than one unit is connected
    tool_failed,   // the listing did not run to its end
};

struct ScanResult
{
    int error = 1;
    QStringList serials;
    ScanProblem problem = ScanProblem::none;
    QString detail; // for tool_failed: what went wrong
};

// The exact standard output of the bundled tool for "-V".
extern const QString expected_version_banner;

const QRegularExpression& found_dfu_pattern();
const QRegularExpression& serial_pattern();

ScanResult scan_devices();
DeviceListing parse_device_list(const QString& output);
// Whether the tool's standard error says that a unit could not be opened for lack of rights.
bool reports_access_denied(const QString& errors);
// Runs "-V" and compares the banner. On failure, reason (when given) says what went wrong.
bool execution_test(QString* reason = nullptr);
void remove_file_if_exists(const QString& path);
int file_size(const QString& path);
