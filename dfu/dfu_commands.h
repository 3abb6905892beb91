#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// What a device listing shows.
enum DfuListClass {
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
};

// The exact standard output of the bundled tool for "-V".
extern const QString expected_version_banner;

const QRegularExpression& found_dfu_pattern();
const QRegularExpression& serial_pattern();

ScanResult scan_devices();
DeviceListing parse_device_list(const QString& output);
bool execution_test();
void remove_file_if_exists(const QString& path);
int file_size(const QString& path);
