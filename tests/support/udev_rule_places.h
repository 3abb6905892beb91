// with_udev_rule_places(): what the program says while VFU_UDEV_RULE_PATHS names the places
// where it looks for the udev rule (base/udev_rule.h), as on a machine that has the rule there
// or not. The tests' environment sets the variable empty: no rule anywhere.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

template <class Make> auto with_udev_rule_places(const QString& places, Make make)
{
    const QByteArray before = qgetenv("VFU_UDEV_RULE_PATHS");
    const bool was_set = qEnvironmentVariableIsSet("VFU_UDEV_RULE_PATHS");
    qputenv("VFU_UDEV_RULE_PATHS", places.toLocal8Bit());
    auto result = make();
    if (was_set)
        qputenv("VFU_UDEV_RULE_PATHS", before);
    else
        qunsetenv("VFU_UDEV_RULE_PATHS");
    return result;
}
