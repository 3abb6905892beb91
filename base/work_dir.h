#pragma once

#include "dfu/identification_files.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

// The private working directory "upgrade_XXXXXX" under the system's temporary directory.
// Made when the program is loaded; removed with its contents when the program ends.
extern QTemporaryDir work_dir;

// What work_dir was made from: the system's temporary directory and "/upgrade_XXXXXX".
QString work_dir_template();

// The files of the working directory, by number.
enum FileId
{
    dfu_util_exe = 0,
    firmware_dfu = 1,
    firmware_bin = 2,
    uploaded_FW = 3,
    uploaded_FW_info = 4,
    uploaded_OTP = 5,
    uploaded_option_bytes = 6,
};

namespace file_name {
extern const QString dfu_util_exe;          // "dfu-util.exe"
extern const QString firmware_dfu;          // "firmware.dfu"
extern const QString firmware_bin;          // "firmware.bin"
extern const QString uploaded_FW;           // "uploaded_FW.bin"
extern const QString uploaded_FW_info;      // "uploaded_FW_info.bin"
extern const QString uploaded_OTP;          // "uploaded_OTP.bin"
extern const QString uploaded_option_bytes; // "uploaded_option_bytes.bin"
} // namespace file_name

extern const QMap<FileId, QString> file_names;

// The path of a file of the working directory: the directory's path, "/", the name. Empty
// when the directory could not be made, so that nothing is ever read, written or removed
// outside it.
QString work_file_path(const QString& name);
QString work_file_path(FileId id);

// The working directory's fixed files of the identification: the window handles one unit at
// a time.
IdentificationFiles work_identification_files();

// A carried file that could not be unpacked, and the system's words for why.
struct UnpackFailure
{
    QString name;  // "firmware.bin"
    QString cause; // "No space left on device"
};

// Copies the named resources into the working directory; an existing file stays as it is. A
// copy that fails or comes out short leaves no file behind. Returns whether all were copied
// when require_all is set, else true. *first_failure, when given, gets the first file that
// failed; it stays as it is when none did.
bool extract_resources(const QList<FileId>& ids, bool require_all,
                       UnpackFailure* first_failure = nullptr);

// The room the named resources take once unpacked into folder: each file's size rounded up to
// the blocks of the folder's file system.
qint64 unpacked_size(const QList<FileId>& ids, const QString& folder);

// The path of the unpacked "dfu-util.exe"; empty without a working directory.
QString tool_path();

// Adds execute permission for user, group and others.
bool make_executable(const QString& path);
