#include "base/udev_rule.h"

#include <QFileInfo>

namespace {
const char* const paths_variable = "VFU_UDEV_RULE_PATHS";
} // namespace

QStringList udev_rule_paths()
{
    if (qEnvironmentVariableIsSet(paths_variable))
        return qEnvironmentVariable(paths_variable).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QString name = QStringLiteral("70-vantelo-z4-dfu.rules");
    return {QStringLiteral("/etc/udev/rules.d/") + name,
            QStringLiteral("/lib/udev/rules.d/") + name,
            QStringLiteral("/usr/lib/udev/rules.d/") + name};
}

bool udev_rule_installed()
{
    for (const QString& path : udev_rule_paths()) {
        if (QFileInfo(path).isFile())
            return true;
    }
    return false;
}
