#include "cli/unit_folder.h"

#include "base/work_dir.h"

#include <QDir>

namespace {

bool kept_as_is(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

} // namespace

QString unit_folder_name(const QString& serial)
{
    // An empty name would be the root itself.
    if (serial.isEmpty())
        return QStringLiteral("%");
    QString name;
    for (const char c : serial.toUtf8()) {
        if (kept_as_is(c))
            name += QLatin1Char(c);
        else
            name += QLatin1Char('%') +
                    QString::number(uchar(c), 16).rightJustified(2, QLatin1Char('0')).toUpper();
    }
    return name;
}

IdentificationFiles unit_files(const QString& root, const UnitSelector& unit)
{
    // "@" is written as "%40", which no serial or place gives: two units never share a name.
    const QString name = unit.path.isEmpty() ? unit.serial : unit.serial + '@' + unit.path;
    const QString folder = root + QLatin1Char('/') + unit_folder_name(name);
    QDir().mkpath(folder);
    return {folder + QLatin1Char('/') + file_name::uploaded_OTP,
            folder + QLatin1Char('/') + file_name::uploaded_FW_info,
            folder + QLatin1Char('/') + file_name::uploaded_option_bytes};
}
