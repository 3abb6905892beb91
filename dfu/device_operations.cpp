#include "dfu/device_operations.h"

#include "device/option_bytes.h"
#include "device/whole_file.h"
#include "dfu/dfu_commands.h"

#include <QDebug>

namespace {

// The lengths that the identification's commands ask for (command_table.cpp).
constexpr int otp_upload_bytes = 512;
constexpr int header_upload_bytes = 2048;

// What a transfer that ended well but wrote fewer bytes than asked for into path brought;
// empty when the file is whole.
QString short_upload_words(const QString& path, int expected, const QString& what)
{
    const int got = file_size(path);
    if (got == expected)
        return QString();
    return QStringLiteral("The upload of %1 ended after %2 of %3 bytes.")
        .arg(what)
        .arg(qMax(got, 0))
        .arg(expected);
}

// Makes a tool run that ended well into a failed read when its file is short; true if it was.
bool failed_as_short(ProcessResult& result, const QString& path, int expected, const QString& what)
{
    const QString words = short_upload_words(path, expected, what);
    if (words.isEmpty())
        return false;
    qInfo().noquote() << words;
    result.exitCode = short_upload_exit;
    result.errors = words + QLatin1Char('\n') + result.errors;
    return true;
}

// Uploads the first block of the flash and reads its FW_Info into fw. A tool that failed leaves
// fw invalid, as a block that holds no known firmware does. False only when the tool ended
// well with a short file: fw is left invalid too, and result says how short.
bool upload_FW_header(const UnitSelector& unit, const QString& path, FW_Info& fw,
                      ProcessResult& result)
{
    remove_file_if_exists(path);
    result = run_command(cmd_upload_FW_info, {path}, unit);
    fw = FW_Info();
    if (result.exitCode != 0)
        return true;
    if (failed_as_short(result, path, header_upload_bytes, QStringLiteral("the firmware header")))
        return false;
    fw = read_FW_info(path);
    return true;
}

// The firmware block is read only for a unit whose OTP area was read; its product has to
// match the OTP's, else the block belongs to another product and its revision means nothing.
void judge_firmware(DeviceInfo& info, ProcessResult& result)
{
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
    case DownloadEnd::erase_failed:
        return QStringLiteral("The unit did not answer the status request of an erase: its "
                              "flash may be erased in part.");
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
    if (result.exitCode != 0 ||
        failed_as_short(result, files.otp, otp_upload_bytes, QStringLiteral("the OTP area")))
        return result;

    info.otp = read_OTP_info(files.otp);
    if (info.otp.blank)
        qInfo().noquote() << result.output << "OTP is blank.\n";
    info.valid = true;
    info.device_type = info.otp.product.type;
    qInfo() << info.otp.toString();

    ProcessResult header;
    if (!upload_FW_header(unit, files.fw_info, info.fw, header))
        return header;
    // A unit under read-out protection refuses to read its flash out, and only its option
    // bytes tell it from a failing one.
    if (header.exitCode != 0 && !files.option_bytes.isEmpty())
        info.protection = read_flash_protection(unit, files.option_bytes);
    judge_firmware(info, result);
    return result;
}

FW_Info read_device_FW_info(const UnitSelector& unit, const QString& upload_path, bool* read)
{
    FW_Info info;
    ProcessResult header;
    const bool whole = upload_FW_header(unit, upload_path, info, header);
    if (read)
        *read = whole && header.exitCode == 0;
    return info;
}

FlashProtection read_flash_protection(const UnitSelector& unit, const QString& upload_path)
{
    remove_file_if_exists(upload_path);
    FlashProtection protection;
    if (run_command(cmd_upload_option_bytes, {upload_path}, unit).exitCode == 0)
        protection = decode_option_bytes(read_whole_file(upload_path).value_or(QByteArray()));
    qInfo().noquote() << "Option bytes:" << protection.toString();
    return protection;
}

DownloadOutcome download_firmware(const UnitSelector& unit, const QString& image_path,
                                  const ProgressReport& report)
{
    DownloadOutcome outcome =
        judge_download(run_command(cmd_download_FW, {image_path}, unit, report));
    // The runner's exit line keeps the tool's words; this says what they mean for the unit.
    if (outcome.exit_code != 0 || !outcome.complete())
        qInfo().noquote() << download_meaning(outcome);
    return outcome;
}

namespace {

ProcessResult run_flash_upload(const UnitSelector& unit, const QString& output_path, int byte_count,
                               const ProgressReport& report)
{
    // dfu-util refuses to overwrite an existing file, and an old one must never pass as new.
    remove_file_if_exists(output_path);
    const QString range = QStringLiteral("0x08000000:%1").arg(byte_count);
    return run_command(cmd_upload_FW,
                       {QStringLiteral("-s"), range, QStringLiteral("-U"), output_path}, unit,
                       report);
}

} // namespace

int upload_firmware(const UnitSelector& unit, const QString& output_path, int byte_count,
                    const ProgressReport& report)
{
    return run_flash_upload(unit, output_path, byte_count, report).exitCode;
}

// A read-back that failed or came short says nothing of the flash: it is no difference.
FlashReadBack read_back_firmware(const UnitSelector& unit, const QString& reference_path,
                                 const QString& upload_path, const ProgressReport& report)
{
    FlashReadBack read;
    const int size = file_size(reference_path);
    if (size <= 0) {
        read.verdict = ReadBackVerdict::differs;
        return read;
    }
    ProcessResult result = run_flash_upload(unit, upload_path, size, report);
    if (result.exitCode != 0 ||
        failed_as_short(result, upload_path, size, QStringLiteral("the whole image"))) {
        read.why = first_error_line(result);
        if (read.why.isEmpty())
            read.why = QStringLiteral("dfu-util ended with exit code %1").arg(result.exitCode);
        return read;
    }
    read.verdict = files_equal(reference_path, upload_path) ? ReadBackVerdict::matches
                                                            : ReadBackVerdict::differs;
    return read;
}

bool verify_firmware(const UnitSelector& unit, const QString& reference_path,
                     const QString& upload_path, const ProgressReport& report)
{
    return read_back_firmware(unit, reference_path, upload_path, report).verdict ==
           ReadBackVerdict::matches;
}

bool files_equal(const QString& first_path, const QString& second_path)
{
    // Sizes first: a short upload is told apart without reading the files.
    const int size = file_size(first_path);
    if (size <= 0 || file_size(second_path) != size)
        return false;
    const std::optional<QByteArray> first = read_whole_file(first_path);
    const std::optional<QByteArray> second = read_whole_file(second_path);
    return first && second && *first == *second;
}
