#include "dfu/device_operations.h"

#include "device/option_bytes.h"
#include "device/whole_file.h"
#include "dfu/dfu_commands.h"

#include <QDebug>

namespace {

// The firmware block is read only for a unit whose OTP area was read; its product has to
// match the OTP's, else the block belongs to another product and its revision means nothing.
void judge_firmware(const UnitSelector& unit, const IdentificationFiles& files, DeviceInfo& info,
                    ProcessResult& result)
{
    bool read = false;
    info.fw = read_device_FW_info(unit, files.fw_info, &read);
    // A unit under read-out protection refuses to read its flash out, and only its option
    // bytes tell it from a failing one.
    if (!read && !files.option_bytes.isEmpty())
        info.protection = read_flash_protection(unit, files.option_bytes);
    if (info.fw.product == info.otp.product) {
        info.FW_revision = info.fw.revision;
        qInfo().noquote() << info.toString();
        qInfo().noquote() << info.fw.toString();
        return;
    }
    result.output += QStringLiteral("FW assumed invalid because of product type mismatch.") +
                     QStringLiteral("\nOTP contains") + QLatin1Char('\n') +
                     info.otp.product.toString() + QStringLiteral("\nwhereas FW contains\n") +
                     info.fw.toString();
    qInfo().noquote() << result.output;
    info.fw.valid = false;
}

QString download_meaning(const DownloadOutcome& outcome)
{
    switch (outcome.end) {
    case DownloadEnd::complete:
        return outcome.leave_failed
                   ? QStringLiteral("The whole image was written; the unit restarted before it "
                                    "answered the leave request.")
                   : QStringLiteral("The whole image was written.");
    case DownloadEnd::cut_in_erase:
        return QStringLiteral("The download broke off while the flash was being erased.");
    case DownloadEnd::cut_in_write:
        return QStringLiteral("The download broke off while the image was being written.");
    case DownloadEnd::not_started:
        break;
    }
    return QStringLiteral("The download ended before the flash was touched.");
}

} // namespace

ProcessResult identify_device(const UnitSelector& unit, DeviceInfo& info,
                              const IdentificationFiles& files)
{
    remove_file_if_exists(files.otp);
    ProcessResult result = run_command(cmd_upload_OTP, {files.otp}, unit);
    if (result.exitCode != 0)
        return result;

    info.otp = read_OTP_info(files.otp);
    if (info.otp.blank)
        qInfo().noquote() << result.output << "OTP is blank.\n";
    info.valid = true;
    info.device_type = info.otp.product.type;
    qInfo() << info.otp.toString();

    judge_firmware(unit, files, info, result);
    return result;
}

FW_Info read_device_FW_info(const UnitSelector& unit, const QString& uploadPath, bool* read)
{
    remove_file_if_exists(uploadPath);
    const bool uploaded = run_command(cmd_upload_FW_info, {uploadPath}, unit).exitCode == 0;
    if (read)
        *read = uploaded;
    if (!uploaded)
        return FW_Info();
    return read_FW_info(uploadPath);
}

FlashProtection read_flash_protection(const UnitSelector& unit, const QString& uploadPath)
{
    remove_file_if_exists(uploadPath);
    FlashProtection protection;
    if (run_command(cmd_upload_option_bytes, {uploadPath}, unit).exitCode == 0)
        protection = decode_option_bytes(read_whole_file(uploadPath).value_or(QByteArray()));
    qInfo().noquote() << "Option bytes:" << protection.toString();
    return protection;
}

DownloadOutcome download_firmware(const UnitSelector& unit, const QString& imagePath,
                                  const ProgressReport& report)
{
    const DownloadOutcome outcome =
        judge_download(run_command(cmd_download_FW, {imagePath}, unit, report));
    // The runner's exit line keeps the tool's words; this says what they mean for the unit.
    if (outcome.exit_code != 0 || !outcome.complete())
        qInfo().noquote() << download_meaning(outcome);
    return outcome;
}

int upload_firmware(const UnitSelector& unit, const QString& outputPath, int byteCount,
                    const ProgressReport& report)
{
    // dfu-util refuses to overwrite an existing file, and an old one must never pass as new.
    remove_file_if_exists(outputPath);
    const QString range = QStringLiteral("0x08000000:%1").arg(byteCount);
    return run_command(cmd_upload_FW,
                       {QStringLiteral("-s"), range, QStringLiteral("-U"), outputPath}, unit,
                       report)
        .exitCode;
}

bool verify_firmware(const UnitSelector& unit, const QString& referencePath,
                     const QString& uploadPath, const ProgressReport& report)
{
    const int size = file_size(referencePath);
    if (size <= 0)
        return false;
    if (upload_firmware(unit, uploadPath, size, report) != 0)
        return false;
    return files_equal(referencePath, uploadPath);
}

bool files_equal(const QString& firstPath, const QString& secondPath)
{
    // Sizes first: a short upload is told apart without reading the files.
    const int size = file_size(firstPath);
    if (size <= 0 || file_size(secondPath) != size)
        return false;
    const std::optional<QByteArray> first = read_whole_file(firstPath);
    const std::optional<QByteArray> second = read_whole_file(secondPath);
    return first && second && *first == *second;
}
