// CommandTableGuard: the program-wide command table as it was when the guard was made, put back
// by restore() and when the guard goes, so that what one test row changes in it never reaches
// the next.
#pragma once

#include "dfu/command_table.h"

class CommandTableGuard
{
public:
    CommandTableGuard() : saved_(command_table) {}
    ~CommandTableGuard() { restore(); }
    CommandTableGuard(const CommandTableGuard&) = delete;
    CommandTableGuard& operator=(const CommandTableGuard&) = delete;

    void restore() const { command_table = saved_; }

private:
    QMap<int, CommandLine> saved_;
};
