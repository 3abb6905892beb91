/*
 * Looks bash up in PATH on each call and hands it the script as first argument.
 */
#include "dfu/script_start.h"

#include <QStandardPaths>

ScriptStart script_start(const QString& script)
{
    const QString bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
    if (bash.isEmpty())
        return {};
    return {bash, {script}};
}
