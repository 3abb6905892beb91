#pragma once

#include <QList>
#include <QString>

struct Command;

// vfu's commands, in the order in which the help lists them.
const QList<const Command*>& vfu_commands();
// The command of that name; nullptr when vfu has none.
const Command* find_command(const QString& name);
