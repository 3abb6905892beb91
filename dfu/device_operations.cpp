#include "dfu/device_operations.h"

#include "device/whole_file.h"
#include "dfu/dfu_commands.h"

#include <QDebug>

namespace {

// The firmware block is read only for a unit whose OTP area was read; its product has to
// match the OTP's, else the block belongs to another product and its revision means nothing.
void judge_firmware(const QString& serial, const QString& uploadPath, DeviceInfo& info,
                    ProcessResult& result)
{
    info.fw = read_device_FW_info(serial, uploadPath);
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

} // namespace

ProcessResult identify_device(const QString& serial, DeviceInfo& info,
                              const IdentificationFiles& files)
{
    remove_file_if_exists(files.otp);
    ProcessResult result = run_command(cmd_upload_OTP, {files.otp}, serial);
    if (result.exitCode != 0)
        return result;

    info.otp = read_OTP_info(files.otp);
    if (info.otp.blank)
        qInfo().noquote() << result.output << "OTP is blank.\n";
    info.valid = true;
    info.device_type = info.otp.product.type;
    qInfo() << info.otp.toString();

    judge_firmware(serial, files.fw_info, info, result);
    return result;
}

FW_Info read_device_FW_info(const QString& serial, const QString& uploadPath)
{
    remove_file_if_exists(uploadPath);
    if (run_command(cmd_upload_FW_info, {uploadPath}, serial).exitCode != 0)
        return FW_Info();
    return read_FW_info(uploadPath);
}

int download_firmware(const QString& serial, const QString& imagePath, const ProgressReport& report)
{
    return run_command(cmd_download_FW, {imagePath}, serial, report).exitCode;
}

int upload_firmware(const QString& serial, const QString& outputPath, int byteCount,
                    const ProgressReport& report)
{
    // dfu-util refuses to overwrite an existing file, and an old one must never pass as new.
    remove_file_if_exists(outputPath);
    const QString range = QStringLiteral("0x08000000:%1").arg(byteCount);
    return run_command(cmd_upload_FW,
                       {QStringLiteral("-s"), range, QStringLiteral("-U"), outputPath}, serial,
                       report)
        .exitCode;
}

bool verify_firmware(const QString& serial, const QString& referencePath, const QString& uploadPath,
                     const ProgressReport& report)
{
    const int size = file_size(referencePath);
    if (size <= 0)
        return false;
    if (upload_firmware(serial, uploadPath, size, report) != 0)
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
