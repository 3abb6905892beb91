#include "base/work_dir.h"

#include "base/platform.h"
#include "resources/resource_registration.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QThread>

namespace {
// Registers the compiled-in resources when the program is loaded, before work_dir exists,
// and unregisters them when the program ends.
struct ResourceLifetime
{
    ResourceLifetime() { register_resources(); }
    ~ResourceLifetime() { unregister_resources(); }
};
ResourceLifetime resource_lifetime;
} // namespace

QString work_dir_template()
{
    return QDir::tempPath() + QStringLiteral("/upgrade_XXXXXX");
}

QTemporaryDir work_dir(work_dir_template());

namespace {
// On Windows a folder stays in use for a moment after a console program that ran in it has
// ended (its hidden console goes last; under Wine about 100 ms, longer on a busy machine), and
// the removal then fails. So the folder is removed here first, and tried again for a while;
// work_dir's own removal afterwards finds nothing left. Destroyed before work_dir.
struct WorkDirRemoval
{
    ~WorkDirRemoval()
    {
        const int tries = compiled_platform == windows ? 50 : 1;
        for (int i = 0; i < tries && work_dir.isValid(); ++i) {
            if (QDir(work_dir.path()).removeRecursively())
                return;
            QThread::msleep(100);
        }
    }
};
WorkDirRemoval work_dir_removal;
} // namespace

namespace file_name {
const QString dfu_util_exe = QStringLiteral("dfu-util.exe");
const QString firmware_dfu = QStringLiteral("firmware.dfu");
const QString firmware_bin = QStringLiteral("firmware.bin");
const QString uploaded_FW = QStringLiteral("uploaded_FW.bin");
const QString uploaded_FW_info = QStringLiteral("uploaded_FW_info.bin");
const QString uploaded_OTP = QStringLiteral("uploaded_OTP.bin");
const QString uploaded_option_bytes = QStringLiteral("uploaded_option_bytes.bin");
} // namespace file_name

const QMap<FileId, QString> file_names = {
    {dfu_util_exe, file_name::dfu_util_exe},
    {firmware_dfu, file_name::firmware_dfu},
    {firmware_bin, file_name::firmware_bin},
    {uploaded_FW, file_name::uploaded_FW},
    {uploaded_FW_info, file_name::uploaded_FW_info},
    {uploaded_OTP, file_name::uploaded_OTP},
    {uploaded_option_bytes, file_name::uploaded_option_bytes},
};

QString work_file_path(const QString& name)
{
    if (!work_dir.isValid())
        return QString();
    return work_dir.path() + QLatin1Char('/') + name;
}

QString work_file_path(FileId id)
{
    return work_file_path(file_names.value(id));
}

IdentificationFiles work_identification_files()
{
    return {work_file_path(uploaded_OTP), work_file_path(uploaded_FW_info),
            work_file_path(uploaded_option_bytes)};
}

namespace {

QString resource_path(const QString& name)
{
    return QStringLiteral(":resources/") + name;
}

// Writes all of bytes; false, with the file's errorString saying why, once it takes no more.
// The system takes what fits and refuses only the next write.
bool write_all(QFile& file, const QByteArray& bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 now = file.write(bytes.constData() + written, bytes.size() - written);
        if (now <= 0)
            return false;
        written += now;
    }
    return file.flush();
}

// Copies source to target as QFile::copy does (an existing target stays, the copy gets the
// source's permissions), but keeps the system's words for a failure, which QFile::copy turns
// into "Failure to write block": the user needs to read "No space left on device". A copy that
// failed or came out short is removed. Returns the words, or an empty string for success.
QString copy_file(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    const QByteArray bytes = in.readAll();
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return out.errorString();
    QString cause = write_all(out, bytes) ? QString() : out.errorString();
    out.close();
    if (cause.isEmpty() && out.error() != QFileDevice::NoError)
        cause = out.errorString();
    const qint64 size = QFileInfo(target).size();
    if (cause.isEmpty() && size != bytes.size())
        cause = QStringLiteral("only %1 of %2 bytes were written").arg(size).arg(bytes.size());
    if (!cause.isEmpty()) {
        out.remove();
        return cause;
    }
    QFile::setPermissions(target, in.permissions());
    return QString();
}

} // namespace

bool extract_resources(const QList<FileId>& ids, bool require_all, UnpackFailure* first_failure)
{
    if (!work_dir.isValid()) {
        qInfo() << "Failed to create temporary directory:" << work_dir.errorString();
        return false;
    }
    bool all_copied = true;
    for (FileId id : ids) {
        const QString name = file_names.value(id);
        const QString cause = copy_file(resource_path(name), work_file_path(name));
        if (cause.isEmpty()) {
            qDebug() << "Extracted " << name;
            continue;
        }
        qInfo() << "Failed to extract " << name;
        const QString free = QString::number(QStorageInfo(work_dir.path()).bytesAvailable());
        qInfo().noquote() << QStringLiteral("Extracting \"%1\" into \"%2\" failed: %3 (%4 bytes "
                                            "free there)")
                                 .arg(name, work_dir.path(), cause, free);
        if (all_copied && first_failure)
            *first_failure = {name, cause};
        all_copied = false;
    }
    return require_all ? all_copied : true;
}

qint64 unpacked_size(const QList<FileId>& ids, const QString& folder)
{
    const qint64 block = qMax(1, QStorageInfo(folder).blockSize());
    qint64 size = 0;
    for (FileId id : ids) {
        const qint64 bytes = QFileInfo(resource_path(file_names.value(id))).size();
        size += (bytes + block - 1) / block * block;
    }
    return size;
}

QString tool_path()
{
    return work_file_path(file_name::dfu_util_exe);
}

bool make_executable(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        qWarning() << "Failed to mark file (doesn't exist) as executable:" << path;
        return false;
    }
    qDebug() << "Changing file permissions to make it executable:" << path;
    const QFileDevice::Permissions execute =
        QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    return QFile::setPermissions(path, QFile::permissions(path) | execute);
}
