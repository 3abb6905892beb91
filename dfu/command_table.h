#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The command ids, the keys of command_table.
enum DfuCommand
{
    cmd_version = 0,
    cmd_list = 1,
    cmd_upload_OTP = 2,
    cmd_upload_FW_info = 3,
    cmd_upload_FW = 4,
    cmd_download_FW = 5,
    cmd_setup_config = 6,
    cmd_upload_option_bytes = 7, // read only after a read-back that failed
};

// The program to run for a command and its fixed arguments.
struct CommandLine
{
    QString program;
    QStringList arguments;
};

// Filled before main runs; rewritten only at start-up (simulator mode), before the worker
// thread exists, and only read afterwards.
extern QMap<int, CommandLine> command_table;

// Where the real tool was unpacked; empty in simulator mode.
extern QString tool_directory;
