// SmallTmpfs: a tmpfs of a given size ("400k") mounted on a folder of the test's own for as
// long as the object lives, as a temporary folder with too little room. Mounting takes root:
// CI runs the tests as root; elsewhere a test that needs one skips (can_mount_tmpfs).
// tmpfs_room(): what the program's carried files take on it, in whole pages; unfit_text(): what
// the program says when one of them does not fit.
#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <unistd.h>

inline bool can_mount_tmpfs()
{
    return geteuid() == 0;
}

class SmallTmpfs
{
public:
    explicit SmallTmpfs(const QString& size)
    {
        if (!folder_.isValid()) {
            error_ = folder_.errorString();
            return;
        }
        mounted_ = run({"mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder_.path()});
    }
    ~SmallTmpfs()
    {
        if (mounted_)
            run({"umount", folder_.path()});
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    QString path() const { return folder_.path(); }
    // Why it is not mounted.
    QString error() const { return error_; }

private:
    bool run(const QStringList& command)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(command.first(), command.mid(1));
        if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
            process.exitCode() == 0)
            return true;
        error_ = command.join(' ') + ": " + process.errorString() + " " +
                 QString::fromLocal8Bit(process.readAll());
        return false;
    }

    QTemporaryDir folder_; // removed once unmounted
    bool mounted_ = false;
    QString error_;
};

// A tmpfs keeps a file in whole pages.
constexpr qint64 tmpfs_page = 4096;

// The pages that these files of the program's resources take on a tmpfs, in bytes.
inline qint64 tmpfs_room(const QStringList& names)
{
    qint64 room = 0;
    for (const QString& name : names) {
        const qint64 size = QFileInfo(QStringLiteral(":resources/") + name).size();
        room += (size + tmpfs_page - 1) / tmpfs_page * tmpfs_page;
    }
    return room;
}

// The carried files in the order start-up unpacks them.
inline const QStringList unpack_order{"firmware.dfu", "firmware.bin", "dfu-util.exe"};

// The system's words for a full file system.
inline QString no_space_words()
{
    return QString::fromLocal8Bit(std::strerror(ENOSPC));
}

// What the program says when file does not fit into its temporary folder, a tmpfs of bytes: the
// reason, then what to do, with the room that the carried files lack there in whole KB.
inline QStringList unfit_text(const QString& file, const QString& folder, qint64 bytes)
{
    const qint64 lacking = tmpfs_room(unpack_order) - bytes;
    return {QString("Cannot unpack %1 into %2: %3").arg(file, folder, no_space_words()),
            QString("Free %1 KB there, or set TMPDIR to a folder with more room.")
                .arg((lacking + 1023) / 1024)};
}
