#include "dfu/device_operations.h"

#include "base/work_dir.h"
#include "dfu/dfu_commands.h"
#include "tests/dfu/quoted.h"
#include "tests/support/log_capture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <array>

using Extra = std::array<quint8, 3>;
Q_DECLARE_METATYPE(Extra)

namespace {

// With these three bytes the product text ends after the type, as in "ZEPH (43)". Other values are
// shown as a bracketed dump of the whole word.
const Extra no_extra{{0xFF, 0xFF, 0xFF}};
const QString tool_output = QStringLiteral("stand-in for dfu-util\nUpload done.\n");
const QString unit_serial = QStringLiteral("3276365E3336");

// Pads with zero bytes to the fixed field width: "B7" becomes 2 bytes of text and 30 zeros. A text
// over 32 bytes is not cut and would shift everything behind it.
QByteArray text_field(const QByteArray& text)
{
    return text + QByteArray(32 - text.size(), '\0');
}

// The type comes first, then the three extra bytes: 43 with {1, 2, 3} gives 2b 01 02 03.
QByteArray product_word(quint8 type, const Extra& extra)
{
    const char word[] = {char(type), char(extra[0]), char(extra[1]), char(extra[2])};
    // The length is passed explicitly because the word has no terminator and may contain zero
    // bytes.
    return QByteArray(word, sizeof word);
}

// A 512-byte OTP area with one record of the given product at offset 0.
QByteArray otp_area(quint8 type, const Extra& extra = no_extra)
{
    // The record takes 4 + 4 + 8 = 16 bytes and replaces as many, so the area stays 512 bytes long
    // and the rest of it reads as erased.
    QByteArray area(512, char(0xFF));
    const QByteArray record =
        QByteArray("\x11\x47\x23\x01", 4) + product_word(type, extra) + QByteArray(8, '\0');
    return area.replace(0, record.size(), record);
}

QByteArray blank_otp_area()
{
    return QByteArray(512, char(0xFF));
}

// The first 2048 bytes of flash with an FW info block without detail pairs at offset 428.
QByteArray flash_start(quint8 type, const QByteArray& name, const QByteArray& revision,
                       const Extra& extra = no_extra)
{
    // The block is 4 + 4 + 32 + 32 + 4 = 76 bytes long and so ends at offset 504, well inside the
    // 2048 bytes.
    QByteArray flash(2048, char(0xFF));
    const QByteArray block = QByteArray("\x12\x47\x23\x01", 4) + product_word(type, extra) +
                             text_field(name) + text_field(revision) +
                             QByteArray("\x13\x47\x23\x01", 4);
    return flash.replace(428, block.size(), block);
}

// Bytes that differ from one position to the next, so a shifted or cut copy shows.
QByteArray image(int size)
{
    QByteArray bytes(size, '\0');
    // Without i / 256 the pattern would repeat every 256 bytes, since 7 * 256 is 0 modulo 256.
    // With it, byte 0 is 0 and byte 256 is 1.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// Replaces a file that is already there. A partial write counts as a failure, so a test does not
// go on with a cut fixture.
bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing file gives an empty list. The tests use that to see that the tool did not run, since
// no trace is written then.
QStringList read_lines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The lines of the operations themselves; the runner's own lines are tested on their own.
QStringList operation_lines(const QStringList& lines)
{
    QStringList kept;
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1String("info: Start  ")) &&
            !line.startsWith(QLatin1String("info: Exit with")))
            kept << line;
    }
    return kept;
}

// The OTP text is logged as a quoted string, so its line breaks appear as backslash and n. The
// other log texts built here contain real line breaks.
QString otp_line(const QString& marker, const QString& product)
{
    return QStringLiteral("info: \"OTP info:\\nMarker %1\\nProduct: %2\\n\"").arg(marker, product);
}

QString device_info_line(int type, const QString& revision)
{
    return QStringLiteral("info: DeviceInfo:\n\tDevice type:\t%1\n\tFW_revision:\t%2\n")
        .arg(type)
        .arg(revision);
}

// Nothing follows "Details:" because the blocks from flash_start() hold no detail pairs.
QString fw_text(const QString& product, const QString& name, const QString& revision)
{
    return QStringLiteral("FW info:\n  Type: %1\n  Name: %2\n  Rev.: %3\n  Details:")
        .arg(product, name, revision);
}

const QString invalid_fw_text = QStringLiteral("FW info:\n\tInvalid");

// The reason given when the two products differ. It stands both in the result's output and in the
// log, after the tool's own text.
QString mismatch(const QString& otpProduct, const QString& fwText)
{
    return QStringLiteral("FW assumed invalid because of product type mismatch.\nOTP contains\n"
                          "%1\nwhereas FW contains\n%2")
        .arg(otpProduct, fwText);
}

} // namespace

// Holds the table of real commands and the fixture directory for the whole run. Each test replaces
// just the commands it needs with stand_in() and leaves the restoring to cleanup().
class DeviceOperationsTest : public QObject
{
    Q_OBJECT

private:
    QMap<int, CommandLine> built_in;
    QTemporaryDir fixtures;

    // Rows reuse the same names, so a later row overwrites the file of an earlier one. If the
    // write fails, the path is empty.
    QString fixture(const QString& name, const QByteArray& bytes)
    {
        const QString path = fixtures.filePath(name);
        return write_file(path, bytes) ? path : QString();
    }
    QString trace_path() const { return fixtures.filePath(QStringLiteral("trace.txt")); }

    // The command runs the stand-in, which serves source and then takes the command's own
    // arguments as dfu-util would.
    void stand_in(int command, const QString& source, const QStringList& options = {})
    {
        command_table[command] = {QStringLiteral(HELPER_UNIT_STAND_IN),
                                  QStringList{"--source", source, "--trace", trace_path()} +
                                      options + built_in.value(command).arguments};
    }

private slots:
    void initTestCase()
    {
        // Must be copied before the first stand_in() call, because both stand_in() and cleanup()
        // take the real commands from it.
        built_in = command_table;
        QVERIFY(fixtures.isValid());
        QVERIFY(work_dir.isValid());
    }
    void cleanup()
    {
        // Runs after every data row, also a failed one. The trace has to go because runs append to
        // it, and the uploads because a later row could otherwise find them.
        command_table = built_in;
        QFile::remove(trace_path());
        for (FileId id : {uploaded_OTP, uploaded_FW_info, uploaded_FW})
            QFile::remove(work_file_path(id));
    }

    void identifyDevice_data()
    {
        const QString read_protected_line = QStringLiteral(
            "info: Option bytes: read protection level 1, no sector write-protected");
        QTest::addColumn<QByteArray>("otp");
        QTest::addColumn<QStringList>("otpOptions");
        QTest::addColumn<QByteArray>("flash");
        QTest::addColumn<QStringList>("flashOptions");
        QTest::addColumn<bool>("staleUploads");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<bool>("otpValid");
        QTest::addColumn<bool>("fwValid");
        QTest::addColumn<QString>("revision");
        QTest::addColumn<QStringList>("lines");

        const QString zeph = QStringLiteral("ProductInfo: ZEPH (43)");
        const QString invalid = QStringLiteral("ProductInfo: invalid (0)");
        const QString zephFw = fw_text(zeph, "ZEPH", "B7");
        const QByteArray zephFlash = flash_start(43, "ZEPH", "B7");
        const QStringList none;

        QTest::newRow("matching unit")
            << otp_area(43) << none << zephFlash << none << false << 0 << tool_output << true << 43
            << true << true << "B7"
            << QStringList{otp_line("valid", zeph), device_info_line(43, "B7"), "info: " + zephFw};

        const QString kavraMismatch =
            tool_output + mismatch(zeph, fw_text("ProductInfo: KVRA (3)", "K10", "A1"));
        // The unit stays valid with the type from its OTP area, 43. What is rejected is the
        // firmware record, so its revision stays empty.
        QTest::newRow("firmware of another product")
            << otp_area(43) << none << flash_start(3, "K10", "A1") << none << false << 0
            << kavraMismatch << true << 43 << true << false << ""
            << QStringList{otp_line("valid", zeph), "info: " + kavraMismatch};

        const QString zephExtra = QStringLiteral("ProductInfo: ZEPH (43) [2b 01 02 03]");
        const QString extraMismatch = tool_output + mismatch(zephExtra, zephFw);
        // Both sides have type 43, but the extra bytes are part of the product too, so this is a
        // mismatch like a different type.
        QTest::newRow("other extra bytes")
            << otp_area(43, {{1, 2, 3}}) << none << zephFlash << none << false << 0 << extraMismatch
            << true << 43 << true << false << ""
            << QStringList{otp_line("valid", zephExtra), "info: " + extraMismatch};

        const QString blankMismatch = tool_output + mismatch(invalid, zephFw);
        // A blank area is a successful read: the exit code is 0 and the info is valid, but the
        // type is 0 and the OTP record is not valid.
        QTest::newRow("blank OTP")
            << blank_otp_area() << none << zephFlash << none << false << 0 << blankMismatch << true
            << 0 << false << false << ""
            << QStringList{"info: " + tool_output + " OTP is blank.\n",
                           otp_line("invalid", invalid), "info: " + blankMismatch};

        // Without the OTP area there is nothing to identify the unit by: the tool's exit code is
        // passed on and the info stays invalid.
        QTest::newRow("OTP upload fails")
            << otp_area(43) << QStringList{"--exit", "74"} << zephFlash << none << false << 74
            << tool_output << false << 0 << false << false << "" << none;

        const QString noBlockMismatch = tool_output + mismatch(zeph, invalid_fw_text);
        // A failing header upload does not fail the identification. The option bytes are read to
        // tell why, the exit code is 0, and the empty firmware record then disagrees with the OTP
        // product.
        QTest::newRow("FW info upload fails")
            << otp_area(43) << none << zephFlash << QStringList{"--exit", "74"} << false << 0
            << noBlockMismatch << true << 43 << true << false << ""
            << QStringList{otp_line("valid", zeph), read_protected_line,
                           "info: " + noBlockMismatch};

        // Both records are the defaults, so their products agree.
        QTest::newRow("blank OTP, FW info upload fails")
            << blank_otp_area() << none << zephFlash << QStringList{"--exit", "74"} << false << 0
            << tool_output << true << 0 << false << false << ""
            << QStringList{"info: " + tool_output + " OTP is blank.\n",
                           otp_line("invalid", invalid), read_protected_line,
                           device_info_line(0, ""), "info: " + invalid_fw_text};

        // The leftover files describe type 3 with revision A0, so reading them instead of the
        // fresh uploads would show in the type and the revision.
        QTest::newRow("stale uploads, fresh data")
            << otp_area(43) << none << zephFlash << none << true << 0 << tool_output << true << 43
            << true << true << "B7"
            << QStringList{otp_line("valid", zeph), device_info_line(43, "B7"), "info: " + zephFw};

        // The tool succeeds but writes nothing: a failed read, never the stale files.
        QTest::newRow("stale uploads, tool writes nothing")
            << otp_area(43) << QStringList{"--no-file"} << zephFlash << QStringList{"--no-file"}
            << true << short_upload_exit << tool_output << false << 0 << false << false << ""
            << QStringList{"info: The upload of the OTP area ended after 0 of 512 bytes."};

        // The tool succeeds with a short file: a failed read, neither a blank nor a foreign
        // unit, nor firmware of no known product.
        QTest::newRow("OTP upload ends short")
            << otp_area(43).left(100) << none << zephFlash << none << false << short_upload_exit
            << tool_output << false << 0 << false << false << ""
            << QStringList{"info: The upload of the OTP area ended after 100 of 512 bytes."};
        // The 1000 bytes contain the whole info block, which ends at 504, so it is the length
        // alone that makes this a failed read. Unlike a failing tool, a short file sets the exit
        // code and does not lead to a read of the option bytes. The OTP result is kept.
        QTest::newRow("FW info upload ends short")
            << otp_area(43) << none << zephFlash.left(1000) << none << false << short_upload_exit
            << tool_output << true << 43 << true << false << ""
            << QStringList{otp_line("valid", zeph),
                           "info: The upload of the firmware header ended after 1000 of 2048 "
                           "bytes."};
    }
    void identifyDevice()
    {
        QFETCH(QByteArray, otp);
        QFETCH(QStringList, otpOptions);
        QFETCH(QByteArray, flash);
        QFETCH(QStringList, flashOptions);
        QFETCH(bool, staleUploads);
        stand_in(cmd_upload_OTP, fixture("otp.bin", otp), otpOptions);
        stand_in(cmd_upload_FW_info, fixture("flash.bin", flash), flashOptions);
        // Read only when the header upload fails; these say read-out protection level 1.
        stand_in(cmd_upload_option_bytes,
                 fixture("options.bin", QByteArray::fromHex("EC00FFFFFFFFFFFFFFFFFFFFFFFFFFFF")));
        if (staleUploads) {
            QVERIFY(write_file(work_file_path(uploaded_OTP), otp_area(3)));
            QVERIFY(write_file(work_file_path(uploaded_FW_info), flash_start(3, "OLD", "A0")));
        }

        DeviceInfo info;
        // Must exist before the operation starts, because it collects just the messages written
        // during its lifetime.
        LogCapture log;
        const ProcessResult result =
            identify_device(unit_serial, info, work_identification_files());

        QTEST(result.exitCode, "exitCode");
        QTEST(result.output, "output");
        // The failure's first line is what the window and vfu name as its detail.
        const QStringList lines = operation_lines(log.leveled_lines());
        // Applies to the rows whose log ends with a short upload. mid(6) drops the "info: " that
        // the capture puts in front.
        if (!lines.isEmpty() && lines.last().startsWith(QLatin1String("info: The upload of")))
            QCOMPARE(first_error_line(result), lines.last().mid(6));
        QTEST(info.valid, "valid");
        QTEST(int(info.device_type), "deviceType");
        QTEST(info.otp.valid, "otpValid");
        QTEST(info.fw.valid, "fwValid");
        QTEST(info.FW_revision, "revision");
        QTEST(operation_lines(log.leveled_lines()), "lines");
    }

    // Both uploads select the scanned unit by its serial: another DFU device on the bus is
    // never opened for a transfer.
    void identificationCommandLines()
    {
        stand_in(cmd_upload_OTP, fixture("otp.bin", otp_area(43)));
        stand_in(cmd_upload_FW_info, fixture("flash.bin", flash_start(43, "ZEPH", "B7")));

        DeviceInfo info;
        identify_device(unit_serial, info, work_identification_files());

        // One trace holds both runs, so this also fixes their order: the OTP area first, then the
        // flash header. The lengths 512 and 2048 are the sizes that otp_area() and flash_start()
        // build. The parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(read_lines(trace_path()), (QStringList{"-d", "0483",
                                                        "-S", unit_serial,
                                                        "-a", "2",
                                                        "-s", "0x1FFF7800:512",
                                                        "-U", work_file_path(uploaded_OTP),
                                                        "-d", "0483",
                                                        "-S", unit_serial,
                                                        "-a", "0",
                                                        "-s", "0x08000000:2048",
                                                        "-U", work_file_path(uploaded_FW_info)}));
    }

    // The stand-in reports a whole write; an exit code that is not 0 after it is no cut, and
    // the log says what the tool's failure means for the unit.
    void downloadFirmware_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("success") << "0" << QStringList();
        QTest::newRow("tool fails after the whole write")
            << "74"
            << QStringList{"info: The whole image was written; the unit restarted before it "
                           "answered the leave request."};
    }
    void downloadFirmware()
    {
        QFETCH(QString, code);
        // The test writes no file here. What it checks of the image is that this path reaches the
        // tool after -D.
        const QString imagePath = work_file_path(firmware_bin);
        stand_in(cmd_download_FW, QString(), {"--exit", code});

        LogCapture log;
        const DownloadOutcome outcome = download_firmware(unit_serial, imagePath);
        QCOMPARE(outcome.exit_code, code.toInt());
        // Holds for exit code 74 too: whether the image was written completely is judged apart
        // from the tool's exit code.
        QVERIFY(outcome.complete());
        QTEST(operation_lines(log.leveled_lines()), "lines");
        QCOMPARE(read_lines(trace_path()),
                 (QStringList{"-d", "0483", "-S", unit_serial, "-a", "0", "-s", "0x08000000:leave",
                              "-D", imagePath}));
    }

    // Three verdicts are told apart: the flash matches, it was read in full and differs, or it
    // could not be read. A reason is expected just for the last one.
    void verifyFirmware_data()
    {
        QTest::addColumn<bool>("referenceExists");
        QTest::addColumn<QByteArray>("reference");
        QTest::addColumn<QByteArray>("flash");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("staleUpload");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<bool>("toolRuns");
        QTest::addColumn<int>("verdict"); // a ReadBackVerdict
        QTest::addColumn<QString>("why");

        const QByteArray reference = image(5000);
        // The flash is larger than the image; the upload takes the image's size.
        const QByteArray flash = reference + QByteArray(3000, char(0xFF));
        QByteArray differing = flash;
        // Flips a single bit at an offset below 5000, so the upload has the right size and the
        // comparison of the contents has to find it.
        differing[4321] = char(differing[4321] ^ 0x01);
        const QStringList none;
        const int matches = int(ReadBackVerdict::matches);
        const int differs = int(ReadBackVerdict::differs);
        const int unread = int(ReadBackVerdict::unread);

        QTest::newRow("matching") << true << reference << flash << none << QByteArray() << true
                                  << true << matches << QString();
        // The tool ends well with a short file: no difference, a read that failed.
        QTest::newRow("one byte short")
            << true << reference << reference.left(4999) << none << QByteArray() << false << true
            << unread << "The upload of the whole image ended after 4999 of 5000 bytes.";
        QTest::newRow("differing content") << true << reference << differing << none << QByteArray()
                                           << false << true << differs << QString();
        // The served bytes would match, but the exit code alone makes the read unusable.
        QTest::newRow("failed upload")
            << true << reference << flash << QStringList{"--exit", "74"} << QByteArray() << false
            << true << unread << "dfu-util ended with exit code 74";
        // The old file holds the first 100 bytes of the same pattern. It must neither remain nor
        // be taken for a short upload.
        QTest::newRow("stale upload file removed")
            << true << reference << flash << none << image(100) << true << true << matches
            << QString();
        // An empty or missing reference gives nothing to compare with, so the tool is not started
        // and the verdict is differs, not unread.
        QTest::newRow("empty reference") << true << QByteArray() << flash << none << QByteArray()
                                         << false << false << differs << QString();
        QTest::newRow("missing reference") << false << QByteArray() << flash << none << QByteArray()
                                           << false << false << differs << QString();
    }
    void verifyFirmware()
    {
        QFETCH(bool, referenceExists);
        QFETCH(QByteArray, reference);
        QFETCH(QByteArray, flash);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, staleUpload);
        QFETCH(bool, verified);
        QFETCH(bool, toolRuns);
        const QString referencePath = fixtures.filePath(QStringLiteral("reference.bin"));
        // The fixture directory lives through all rows, so without this the missing reference row
        // would find the file of the row before it.
        QFile::remove(referencePath);
        if (referenceExists)
            QVERIFY(write_file(referencePath, reference));
        const QString uploadPath = work_file_path(uploaded_FW);
        if (!staleUpload.isEmpty())
            QVERIFY(write_file(uploadPath, staleUpload));
        stand_in(cmd_upload_FW, fixture("flash.bin", flash), options);

        const FlashReadBack read = read_back_firmware(unit_serial, referencePath, uploadPath);

        QCOMPARE(read.verdict == ReadBackVerdict::matches, verified);
        QTEST(int(read.verdict), "verdict");
        QTEST(read.why, "why");
        // The length asked for is that of the reference, 5000 for most rows, and not that of the
        // larger flash.
        const QStringList expectedTrace{
            "-d", "0483",    "-S", unit_serial,
            "-a", "0",       "-s", QStringLiteral("0x08000000:%1").arg(reference.size()),
            "-U", uploadPath};
        // Without a run there is no trace file, and read_lines() then returns the empty list
        // expected here.
        QCOMPARE(read_lines(trace_path()), toolRuns ? expectedTrace : QStringList());
    }

    void filesEqual_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<bool>("secondExists");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("equal");

        QTest::newRow("same bytes") << image(64) << true << image(64) << true;
        // Two empty files do not count as equal, so an upload that brought nothing cannot pass for
        // a match.
        QTest::newRow("both empty") << QByteArray() << true << QByteArray() << false;
        // image(65) begins with the very bytes of image(64), so only the size tells them apart.
        QTest::newRow("second longer") << image(64) << true << image(65) << false;
        // Byte 63 of image(64) is 441 & 0xFF = 185, while "x" is 120. The sizes agree, so the
        // comparison has to reach the last byte.
        QTest::newRow("same size, last byte differs")
            << image(64) << true << image(63) + "x" << false;
        QTest::newRow("second missing") << image(64) << false << QByteArray() << false;
    }
    void filesEqual()
    {
        QFETCH(QByteArray, first);
        QFETCH(bool, secondExists);
        QFETCH(QByteArray, second);
        // No fixture is ever written under the name "absent", so this path does not exist.
        const QString secondPath = secondExists ? fixture("second.bin", second)
                                                : fixtures.filePath(QStringLiteral("absent"));

        QTEST(files_equal(fixture("first.bin", first), secondPath), "equal");
    }
};

QTEST_GUILESS_MAIN(DeviceOperationsTest)
#include "device_operations_test.moc"
