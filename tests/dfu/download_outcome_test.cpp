// What a download run's report means for the unit, read from real dfu-util 0.11 runs against the
// emulated unit (download_reports/, with what each run left in the unit's flash).
#include "dfu/download_outcome.h"

#include <QFile>
#include <QtTest>

// Lets a DownloadEnd be stored in a test table column and fetched again. The macro has to stand
// outside any namespace and before the first use of the type in a column.
Q_DECLARE_METATYPE(DownloadEnd)

namespace {

// Gives an empty array when the file cannot be opened, which realReports turns into a failure that
// names the report.
QByteArray report_file(const QString& name, const QString& suffix)
{
    // The directory macro is a string literal that the compiler joins to the pattern, so name
    // "complete" and suffix "exit" lead to complete.exit in that directory.
    QFile file(QStringLiteral(VFU_DOWNLOAD_REPORTS "/%1.%2").arg(name, suffix));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class DownloadOutcomeTest : public QObject
{
    Q_OBJECT

private slots:
    // The end says how far the write got, and leaveFailed is set only where the whole image was
    // written and the request to leave went wrong. The tool's words are its error messages joined
    // by "; ".
    void realReports_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<DownloadEnd>("end");
        QTest::addColumn<bool>("leaveFailed");
        QTest::addColumn<QString>("toolWords");

        const QString no_device = "dfuse_download: libusb_control_transfer returned -4 "
                                  "(LIBUSB_ERROR_NO_DEVICE)";
        QTest::newRow("whole write") << "complete" << DownloadEnd::complete << false << "";
        QTest::newRow("whole write, no return: the tool cannot tell")
            << "no_return" << DownloadEnd::complete << false << "";
        QTest::newRow("unit in the error state, cleared and written")
            << "error_state" << DownloadEnd::complete << false << "";
        // Exit code 74 after the whole image: no cut.
        QTest::newRow("reset before answering the leave request")
            << "reset_on_leave" << DownloadEnd::complete << true
            << "Error during download get_status";
        // These are word for word the tool words of the unplugged writes below, yet the image is
        // complete here and cut there. The error text alone therefore cannot decide the end; the
        // progress in the rest of the report has to.
        QTest::newRow("vanished at the leave request")
            << "vanish_on_leave" << DownloadEnd::complete << true
            << no_device + "; Error during download";
        // The failed special command names ERASE_PAGE, which sets this apart from a cut in the
        // write, where the same libusb error is followed by "Error during download" alone.
        QTest::newRow("unplugged during the erase")
            << "unplug_during_erase" << DownloadEnd::cut_in_erase << false
            << no_device + "; Error during special command \"ERASE_PAGE\" download";
        QTest::newRow("unplugged after 10 blocks")
            << "unplug_during_write" << DownloadEnd::cut_in_write << false
            << no_device + "; Error during download";
        QTest::newRow("unplugged at the last-but-one block")
            << "unplug_during_write_late" << DownloadEnd::cut_in_write << false
            << no_device + "; Error during download";
        // The flash is erased whole and nothing written; the bar fails at its first frame.
        QTest::newRow("first block refused")
            << "write_error" << DownloadEnd::cut_in_write << false
            << "DFU state(10) = dfuERROR, status(1) = File is not targeted for use by this "
               "device; Failed to write whole chunk: -1 of 2048 bytes";
        QTest::newRow("first block stalls")
            << "stall_download" << DownloadEnd::cut_in_write << false
            << "dfuse_download: libusb_control_transfer returned -9 (LIBUSB_ERROR_PIPE); Error "
               "during download";
        // The unit stays on the bus in dfuERROR, its flash erased in part: no libusb words.
        QTest::newRow("first erase fails its status request")
            << "erase_status_error" << DownloadEnd::erase_failed << false
            << "Error during special command \"ERASE_PAGE\" get_status";
        QTest::newRow("third erase fails its status request")
            << "erase_status_error_third" << DownloadEnd::erase_failed << false
            << "Error during special command \"ERASE_PAGE\" get_status";
        // In this row and the next two the tool gave up before it touched the flash, so the
        // outcome is neither complete nor a cut.
        QTest::newRow("no unit") << "no_device" << DownloadEnd::not_started << false
                                 << "No DFU capable USB device available";
        QTest::newRow("two units with one serial")
            << "two_units_same_serial" << DownloadEnd::not_started << false
            << "More than one DFU capable USB device found! Try `--list' and specify the serial "
               "number or disconnect all but one device";
        QTest::newRow("image missing")
            << "image_missing" << DownloadEnd::not_started << false
            << "Could not open file <work>/missing.bin for reading: No such file or directory";
    }
    void realReports()
    {
        QFETCH(QString, report);
        QFETCH(DownloadEnd, end);
        QFETCH(bool, leaveFailed);
        QFETCH(QString, toolWords);
        ProcessResult result;
        result.output = QString::fromUtf8(report_file(report, "stdout"));
        result.errors = QString::fromUtf8(report_file(report, "stderr"));
        // The exit code is stored as text; trimmed removes a line end before the conversion.
        result.exitCode = report_file(report, "exit").trimmed().toInt();
        // A missing or misspelt report would give two empty texts, and the judgement would then be
        // tested on nothing.
        QVERIFY2(!result.output.isEmpty() || !result.errors.isEmpty(), qPrintable(report));

        const DownloadOutcome outcome = judge_download(result);

        // Comparing the names instead of the values makes a failure readable.
        QCOMPARE(download_end_name(outcome.end), download_end_name(end));
        QCOMPARE(outcome.leave_failed, leaveFailed);
        QCOMPARE(outcome.exit_code, result.exitCode);
        QCOMPARE(outcome.tool_words, toolWords);
        // A cut covers three ends: broken off in the erase, broken off in the write, and a failed
        // erase with the unit still on the bus. A complete write and one that never started do not
        // count.
        QCOMPARE(outcome.cut(), end == DownloadEnd::cut_in_erase ||
                                    end == DownloadEnd::cut_in_write ||
                                    end == DownloadEnd::erase_failed);
    }

    // dfu-util's words for a transfer that the connection broke off, as it writes them for the
    // emulated unit's flaky port, and words that look alike but say something else.
    void portBrokeTransfer_data()
    {
        // The expected answer is true for the named errors PIPE, IO and TIMEOUT. It is false when
        // the unit is gone, held by another process or the call was interrupted, and also when the
        // message names no libusb error, as with the bare "get_status" text.
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("broke");

        QTest::newRow("stalled in the write")
            << "dfuse_download: libusb_control_transfer returned -9 (LIBUSB_ERROR_PIPE); Error "
               "during download"
            << true;
        QTest::newRow("garbled status request") << "error get_status: LIBUSB_ERROR_IO" << true;
        QTest::newRow("unanswered request")
            << "dfuse_download: libusb_control_transfer returned -7 (LIBUSB_ERROR_TIMEOUT); Error "
               "during download"
            << true;
        QTest::newRow("unit pulled")
            << "dfuse_download: libusb_control_transfer returned -4 (LIBUSB_ERROR_NO_DEVICE); "
               "Error during download"
            << false;
        QTest::newRow("status request failed, error not named")
            << "Error during download get_status" << false;
        QTest::newRow("unit held by another process")
            << "Cannot open DFU device 0483:df11 found on devnum 5 (LIBUSB_ERROR_ACCESS)" << false;
        QTest::newRow("interrupted") << "error get_status: LIBUSB_ERROR_INTERRUPTED" << false;
        QTest::newRow("no words") << "" << false;
    }
    void portBrokeTransfer()
    {
        QFETCH(QString, words);
        QTEST(port_broke_transfer(words), "broke");
    }

    void toolAsStarted_data()
    {
        QTest::addColumn<QString>("lineEnd");
        QTest::addColumn<QString>("name");

        // The Windows build of the tool ends its lines with CR LF.
        QTest::newRow("CR LF line ends") << "\r\n"
                                         << "dfu-util";
        // The tool names itself as it was started, and the programs unpack it under this name
        // on every platform: its words and its warnings must be told apart all the same.
        QTest::newRow("unpacked as dfu-util.exe") << "\n"
                                                  << "dfu-util.exe";
        QTest::newRow("both") << "\r\n"
                              << "dfu-util.exe";
    }
    void toolAsStarted()
    {
        QFETCH(QString, lineEnd);
        QFETCH(QString, name);
        // Rewrites a recorded report as if the tool had run under another name or with other line
        // ends. The colon and blank in the search text limit the change to message prefixes and
        // leave a mention such as "dfu-util 0.11" alone. The return type is deduced as a QString
        // by value, so the result outlives the temporary that replace works on.
        const auto as_started = [&](const char* stream) {
            return QString::fromUtf8(report_file("reset_on_leave", stream))
                .replace(QStringLiteral("dfu-util: "), name + QStringLiteral(": "))
                .replace(QStringLiteral("\n"), lineEnd);
        };
        ProcessResult result;
        result.output = as_started("stdout");
        result.errors = as_started("stderr");
        // Proves that the new name is really in the text and that a warning is among the errors.
        // Without a warning there, the last check could not show that warnings are kept out of the
        // tool's words.
        QVERIFY(result.errors.contains(name + ": Warning: Invalid DFU suffix signature"));
        result.exitCode = 74;

        const DownloadOutcome outcome = judge_download(result);

        // The verdict has to equal that of the unchanged reset_on_leave report in realReports:
        // whole image written, leave request failed, and the words without prefix or carriage
        // return.
        QVERIFY(outcome.complete());
        QVERIFY(outcome.leave_failed);
        QCOMPARE(outcome.tool_words, QStringLiteral("Error during download get_status"));
    }
};

// No window system is needed: the main made here uses QCoreApplication.
QTEST_GUILESS_MAIN(DownloadOutcomeTest)
#include "download_outcome_test.moc"
