// Checks the compiled-in resource files: the carried firmware image and its information block,
// the DfuSe file made from it, and the window's settings file.

#include "base/work_dir.h"
#include "tests/support/carried_files.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Sizes and offsets are in bytes, offsets counted from the start of the image. The block's parts
// add up: a 4-byte marker, 4 bytes with the type, two 32-byte fields and 9 pairs of 64 bytes make
// 648, and 428 + 648 = 1076, where the end marker starts. If one of these numbers changes, the
// others must still fit that sum.
const int image_size = 236556;
const int block_begin = 428;
const int block_end = 1076;
const int field_size = 32;
const int pair_count = 9;

QByteArray read_resource(const QString& name)
{
    return file_bytes(QStringLiteral(":resources/") + name);
}

QByteArray firmware()
{
    return read_resource(file_name::firmware_bin);
}

// Returns the offset of each match in rising order. The search goes on one byte after the last
// match, not behind it, so overlapping matches count too: "aa" in "aaa" gives 0 and 1.
QList<int> positions_of(const QByteArray& data, const QByteArray& pattern)
{
    QList<int> found;
    for (int pos = data.indexOf(pattern); pos >= 0; pos = data.indexOf(pattern, pos + 1))
        found.append(pos);
    return found;
}

// Reads four bytes, lowest first, at any alignment. The caller must pass an offset with four bytes
// left behind it; the vector table test uses 0 to 60.
quint32 word_at(const QByteArray& data, int offset)
{
    return qFromLittleEndian<quint32>(data.constData() + offset);
}

// A text field holds at most 31 characters, then NUL, and nothing but NUL after that. None of
// the block's fields is empty: an empty key or value would end the detail list early.
bool is_filled_text_field(const QByteArray& field)
{
    const int end = field.indexOf('\0');
    // Covers two cases at once: -1, when no NUL ends the text within the field (also when the
    // image was too short to yield a field), and 0, when the text is empty.
    if (end <= 0)
        return false;
    for (int i = end; i < field.size(); ++i) {
        if (field.at(i) != '\0')
            return false;
    }
    // Only printable ASCII passes. Where char is signed, a byte above 0x7F is negative and fails
    // the first comparison; where it is unsigned, it fails the second.
    for (int i = 0; i < end; ++i) {
        if (field.at(i) < 0x20 || field.at(i) > 0x7E)
            return false;
    }
    return true;
}

// Needs a field with a NUL in it, which is what is_filled_text_field() demands; the cut is made at
// the first one.
QString text_of(const QByteArray& field)
{
    return QString::fromUtf8(field.left(field.indexOf('\0')));
}

// The -1 stays in place when a tool could not be started, ran too long or crashed, so that a
// comparison of the exit code with 0 fails in those cases as well.
struct ToolRun
{
    int exitCode = -1;
    QByteArray output;
};

ToolRun run_tool(const QString& program, const QStringList& arguments, const QString& dir = {})
{
    QProcess process;
    // The tools' messages are searched as one text, whichever of the two output channels they are
    // written to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!dir.isEmpty())
        process.setWorkingDirectory(dir);
    process.start(program, arguments);
    // False also when the program did not start at all. After the 30 seconds the local QProcess is
    // destroyed, which kills a tool that is still running.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAll()};
}

// Text that cannot be parsed gives an empty object here, and the label and circle rows then fail
// on missing values. The parser's own error is shown by settingsParse().
QJsonObject settings_object()
{
    return QJsonDocument::fromJson(read_resource(QStringLiteral("settings_GUI.json"))).object();
}

} // namespace

// Each private slot is a test. A slot whose name ends in _data fills a table, and Qt Test runs the
// slot of the same name without that ending once for each row, where QFETCH reads the columns by
// name and type. Column names and types must therefore agree in both.
class ResourcesTest : public QObject
{
    Q_OBJECT

private slots:
    void firmwareHasReleaseSize();
    void firmwareBlockBytes_data();
    void firmwareBlockBytes();
    void firmwareTextFields_data();
    void firmwareTextFields();
    void firmwareNameAndRevision();
    void firmwareMarkersOnlyInBlock_data();
    void firmwareMarkersOnlyInBlock();
    void firmwareLooksLikeCode();
    void firmwareVectorTable_data();
    void firmwareVectorTable();

    void dfuFileIsTheCarriedOne();
    void dfuSuffixChecks();
    void dfuElementIsTheImage();

    void pictureHasWindowSize();
    void pictureCalmUnderTexts_data();
    void pictureCalmUnderTexts();

    void settingsParse();
    void settingsUseCrLf();
    void settingsLabels_data();
    void settingsLabels();
    void settingsCircle_data();
    void settingsCircle();
};

void ResourcesTest::firmwareHasReleaseSize()
{
    QCOMPARE(firmware().size(), image_size);
}

void ResourcesTest::firmwareBlockBytes_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("begin marker at 428") << block_begin << QByteArray::fromHex("12472301");
    QTest::newRow("type 43 with FF FF FF") << block_begin + 4 << QByteArray::fromHex("2bffffff");
    QTest::newRow("end marker at 1076") << block_end << QByteArray::fromHex("13472301");
}

void ResourcesTest::firmwareBlockBytes()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    // Compared as hex text so that a failure prints readable bytes. If the image ends early, mid()
    // returns fewer bytes and the comparison fails.
    QCOMPARE(firmware().mid(offset, bytes.size()).toHex(' '), bytes.toHex(' '));
}

void ResourcesTest::firmwareTextFields_data()
{
    QTest::addColumn<int>("offset");
    QTest::newRow("name") << block_begin + 8;
    QTest::newRow("revision") << block_begin + 40;
    for (int i = 0; i < pair_count; ++i) {
        // The first key is at 428 + 72 = 500 and its value at 532. The ninth key is at 500 + 64 *
        // 8 = 1012, its value at 1044, and that field ends at 1076, right at the end marker.
        const int pair = block_begin + 72 + 64 * i;
        QTest::addRow("key %d", i + 1) << pair;
        QTest::addRow("value %d", i + 1) << pair + field_size;
    }
}

void ResourcesTest::firmwareTextFields()
{
    QFETCH(int, offset);
    const QByteArray field = firmware().mid(offset, field_size);
    QVERIFY2(is_filled_text_field(field), field.toHex(' ').constData());
}

void ResourcesTest::firmwareNameAndRevision()
{
    const QByteArray image = firmware();
    QCOMPARE(text_of(image.mid(block_begin + 8, field_size)), QStringLiteral("Z4"));
    // Only the length of the revision is fixed, so an image with another two-character revision
    // still passes.
    QCOMPARE(text_of(image.mid(block_begin + 40, field_size)).size(), 2);
}

void ResourcesTest::firmwareMarkersOnlyInBlock_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<QList<int>>("expected");
    // An empty list means that these bytes may not occur anywhere in the image.
    QTest::newRow("OTP record marker") << QByteArray::fromHex("11472301") << QList<int>{};
    QTest::newRow("begin marker") << QByteArray::fromHex("12472301") << QList<int>{block_begin};
    QTest::newRow("end marker") << QByteArray::fromHex("13472301") << QList<int>{block_end};
}

// The block is found by the first occurrence of each marker, so a stray one would move it.
void ResourcesTest::firmwareMarkersOnlyInBlock()
{
    QFETCH(QByteArray, marker);
    QFETCH(QList<int>, expected);
    // Comparing whole lists checks the place and the number of matches together: a second begin
    // marker behind the right one fails too.
    QCOMPARE(positions_of(firmware(), marker), expected);
}

// The verification compares the whole flash, so an image of mostly blank bytes would hide
// faults in the comparison.
void ResourcesTest::firmwareLooksLikeCode()
{
    const QByteArray image = firmware();
    // Zero and 0xFF bytes are each limited to less than a quarter of the image, which is 59139
    // bytes at the present size.
    QVERIFY(image.count('\0') < image.size() / 4);
    QVERIFY(image.count('\xff') < image.size() / 4);
}

// The indexes count 4-byte words from the start of the image, in the order of the Cortex-M vector
// table: reset is at byte 4, SysTick at byte 60.
void ResourcesTest::firmwareVectorTable_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("reset") << 1;
    QTest::newRow("NMI") << 2;
    QTest::newRow("hard fault") << 3;
    QTest::newRow("SVCall") << 11;
    QTest::newRow("PendSV") << 14;
    QTest::newRow("SysTick") << 15;
}

void ResourcesTest::firmwareVectorTable()
{
    QFETCH(int, index);
    const QByteArray image = firmware();
    // Word 0 is the initial stack pointer, not a handler. The stack grows downwards and the
    // pointer is lowered before the first write, so the address just past the end of the RAM range
    // is allowed, hence "<=" for the upper limit.
    const quint32 stack = word_at(image, 0);
    QVERIFY2(stack > 0x20000000 && stack <= 0x20020000, QByteArray::number(stack, 16));
    const quint32 handler = word_at(image, 4 * index);
    // Cortex-M cores run Thumb code only, and a vector shows this by its lowest bit being set; an
    // even address would fault when the handler is entered.
    QVERIFY2(handler & 1, "not a Thumb address");
    // Handlers must lie behind the information block and inside the image: above 0x08000434 (1076
    // is 0x434) and below 0x08039C0C (236556 is 0x39C0C), with the flash starting at 0x08000000.
    QVERIFY(handler > 0x08000000 + block_end);
    QVERIFY(handler < 0x08000000 + image_size);
}

void ResourcesTest::dfuFileIsTheCarriedOne()
{
    const QByteArray carried = read_resource(file_name::firmware_dfu);
    // Without this check, two failed reads that both gave nothing would count as equal.
    QVERIFY(!carried.isEmpty());
    QVERIFY(carried == file_bytes(QStringLiteral(VFU_FIRMWARE_DFU)));
}

void ResourcesTest::dfuSuffixChecks()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("dfu-suffix"));
    // Without the tool the test is reported as skipped, not as passed, so a run on such a machine
    // says nothing about the suffix.
    if (tool.isEmpty())
        QSKIP("dfu-suffix is not installed");
    const ToolRun run =
        run_tool(tool, {QStringLiteral("--check"), QStringLiteral(VFU_FIRMWARE_DFU)});
    QCOMPARE(run.exitCode, 0);
    // The hex digits may be printed in either case; the lower-case copy is searched, while a
    // failure shows the output as it came.
    const QByteArray output = run.output.toLower();
    QVERIFY2(output.contains("0x0483") && output.contains("0xdf11"), run.output.constData());
}

void ResourcesTest::dfuElementIsTheImage()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("dfuse-pack"));
    if (tool.isEmpty())
        QSKIP("dfuse-pack is not installed");
    // The dump is written next to the file it reads, so work on a copy.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::copy(QStringLiteral(VFU_FIRMWARE_DFU), dir.filePath("firmware.dfu")));
    // Run inside the temporary folder with a bare file name, so the dump lands there under a name
    // made from "firmware.dfu" and goes away with the folder when the test ends.
    const ToolRun run =
        run_tool(tool, {QStringLiteral("-d"), QStringLiteral("firmware.dfu")}, dir.path());
    QCOMPARE(run.exitCode, 0);
    // With exactly one target and one element, the single dumped file is all the DfuSe file
    // carries, so comparing it with the image below covers everything.
    QVERIFY2(run.output.contains("targets: 1") && run.output.contains("elements: 1"),
             run.output.constData());
    QVERIFY2(run.output.contains("address: 0x08000000"), run.output.constData());
    QVERIFY2(run.output.contains("usb: 0483:df11"), run.output.constData());
    QVERIFY2(!run.output.contains("ERROR"), run.output.constData());
    const QByteArray element = file_bytes(dir.filePath("firmware.dfu.target0.image0.bin"));
    QCOMPARE(element.size(), image_size);
    QVERIFY(element == firmware());
}

void ResourcesTest::pictureHasWindowSize()
{
    const QImage picture(QStringLiteral(":resources/background.jpg"));
    // A picture that is missing or cannot be decoded has the size 0 x 0 and fails here as well.
    QCOMPARE(picture.size(), QSize(665, 517));
}

// The areas are in the picture's own pixels and the grey limits are inclusive. The status line
// covers the whole bottom strip: 665 pixels wide, and 476 + 41 = 517 is the picture's height. When
// a text moves in the settings file, its area here has to move with it.
void ResourcesTest::pictureCalmUnderTexts_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<int>("minGrey");
    QTest::addColumn<int>("maxGrey");
    // Grey and white texts need a dark ground, the black status line a light one.
    QTest::newRow("heading") << QRect(37, 32, 330, 70) << 0 << 80;
    QTest::newRow("firmware version") << QRect(400, 32, 228, 70) << 0 << 80;
    QTest::newRow("steps") << QRect(37, 300, 250, 150) << 0 << 80;
    QTest::newRow("simulator mode") << QRect(480, 407, 120, 20) << 0 << 80;
    QTest::newRow("status line") << QRect(0, 476, 665, 41) << 190 << 255;
}

void ResourcesTest::pictureCalmUnderTexts()
{
    QFETCH(QRect, area);
    QFETCH(int, minGrey);
    QFETCH(int, maxGrey);
    const QImage picture(QStringLiteral(":resources/background.jpg"));
    QVERIFY(!picture.isNull());
    // QRect's bottom() and right() are the last row and column inside the area, so "<=" is right:
    // for the status line they are 516 and 664. One pixel outside the limits ends the test and is
    // named.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int grey = qGray(picture.pixel(x, y));
            if (grey < minGrey || grey > maxGrey)
                QFAIL(qPrintable(QStringLiteral("grey %1 at (%2, %3)").arg(grey).arg(x).arg(y)));
        }
    }
}

// Qt's parser accepts the literal line breaks inside the texts; a strict one would not.
void ResourcesTest::settingsParse()
{
    QJsonParseError error;
    const QJsonDocument doc =
        QJsonDocument::fromJson(read_resource(QStringLiteral("settings_GUI.json")), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(doc.isObject());
    // Matches the rows 0 to 13 of settingsLabels_data(). A new label needs a higher count here and
    // a row there, or it would go unchecked.
    QCOMPARE(doc.object().value("labels").toArray().size(), 14);
    QCOMPARE(doc.object().value("circles").toArray().size(), 1);
}

void ResourcesTest::settingsUseCrLf()
{
    const QByteArray text = read_resource(QStringLiteral("settings_GUI.json"));
    // An empty or unread file has no line breaks at all, and the equal counts below would then
    // hold by themselves.
    QVERIFY(text.count('\n') > 40);
    // The two comparisons together rule out a lone LF and a lone CR: each LF belongs to a CR LF
    // pair, and so does each CR.
    QCOMPARE(text.count("\r\n"), text.count('\n'));
    QCOMPARE(text.count('\r'), text.count('\n'));
    // The order can only be seen in the raw text, as QJsonObject sorts its keys.
    QVERIFY(text.indexOf("\"labels\"") < text.indexOf("\"circles\""));
}

void ResourcesTest::settingsLabels_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("position"); // (-1, -1): no position
    QTest::addColumn<bool>("create");

    // Start of the four connection status texts. In the expected texts "\r\n" is a literal line
    // break of the file, kept by the parser. A bare "\n" comes from an escape in the JSON, because
    // the file itself has no LF without a CR.
    const QString status = QStringLiteral("<span style=\"color:#000000; font-size:9pt\">\r\n");
    const QPoint none(-1, -1);
    QTest::newRow("heading")
        << 0 << "2"
        << QStringLiteral("<span style=\"font-size:20pt\">\r\n<span style=\"color:#FFFFFF; "
                          "font-weight:bold;\">Firmware upgrade</span>\n<br>\r\n<span "
                          "style=\"font-weight:bold\">%1</span>\r\n</span>")
        << QPoint(37, 32) << true;
    QTest::newRow("version")
        << 1 << "4"
        << QStringLiteral("<span style=\"font-size:20pt\">\r\nFirmware version:\n<br>\r\n%1</span>")
        << QPoint(400, 32) << true;
    QTest::newRow("steps") << 2 << "5"
                           << QStringLiteral("Follow the steps below\nto upgrade your product.")
                           << QPoint(37, 300) << true;
    QTest::newRow("step 1") << 3 << "7a" << QStringLiteral("1. Disconnect power cable")
                            << QPoint(37, 350) << true;
    QTest::newRow("step 2") << 4 << "7b"
                            << QStringLiteral(
                                   "2. Press \"Settings\" while\n    connecting power cable")
                            << QPoint(37, 380) << true;
    QTest::newRow("step 3") << 5 << "9" << QStringLiteral("3. Connect USB cable") << QPoint(37, 428)
                            << true;
    QTest::newRow("install button")
        << 6 << "8b2" << QStringLiteral("4. Click here to start upgrade") << none << false;
    QTest::newRow("status no device")
        << 7 << "status_noDev"
        << status + "The USB cable must have a 'Micro B' plug and a 'Type A' plug.</span>"
        << QPoint(37, 483) << true;
    QTest::newRow("status connected")
        << 8 << "status_devConn" << status + "Connected to a %1.</span>" << none << false;
    QTest::newRow("status revision")
        << 9 << "status_devRev" << status + "Connected to a %1 with firmware version %2</span>"
        << none << false;
    QTest::newRow("status unknown revision")
        << 10 << "status_devRevUnknown"
        << status + "Connected to a %1 with unknown firmware version.</span>" << none << false;
    QTest::newRow("app name") << 11 << "app_name" << QString("") << QPoint(480, 387) << false;
    QTest::newRow("simulator mode")
        << 12 << "sim_mode" << QStringLiteral("Simulator mode") << QPoint(480, 407) << false;
    QTest::newRow("debug mode") << 13 << "debug_mode" << QStringLiteral("Debug mode")
                                << QPoint(480, 427) << false;
}

void ResourcesTest::settingsLabels()
{
    QFETCH(int, index);
    QFETCH(QString, id);
    QFETCH(QString, text);
    QFETCH(QPoint, position);
    QFETCH(bool, create);

    // An index past the end gives an empty object, whose id then differs from the row's.
    const QJsonObject label = settings_object().value("labels").toArray().at(index).toObject();
    QCOMPARE(label.value("id").toString(), id);
    QCOMPARE(label.value("text").toString(), text);
    if (position == QPoint(-1, -1)) {
        QVERIFY(!label.contains("position"));
    } else {
        const QJsonObject pos = label.value("position").toObject();
        // A coordinate that is missing or not a number becomes -1, which no row with a position
        // expects.
        QCOMPARE(QPoint(pos.value("x").toInt(-1), pos.value("y").toInt(-1)), position);
    }
    // Only "create": false is written; a missing key means true.
    QCOMPARE(label.contains("create"), !create);
    // Because of the default true, a "create" that is written but is not a boolean reads as true
    // and fails in the rows that expect false.
    QCOMPARE(label.value("create").toBool(true), create);
    // Every label inherits font, size and the grey style.
    QVERIFY(!label.contains("size"));
    QVERIFY(!label.contains("font"));
    QVERIFY(!label.contains("white"));
}

// Each row is one key of the only circle, so a failure names the wrong value.
void ResourcesTest::settingsCircle_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("name") << "name" << QJsonValue("Settings-button");
    QTest::newRow("centre") << "center" << QJsonValue(QJsonObject{{"x", 370}, {"y", 233}});
    QTest::newRow("radius") << "radius" << QJsonValue(25);
    QTest::newRow("pen width") << "pen_width" << QJsonValue(25);
    QTest::newRow("colour") << "color" << QJsonValue("#60FF4040");
}

void ResourcesTest::settingsCircle()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    const QJsonObject circle = settings_object().value("circles").toArray().at(0).toObject();
    // QJsonValue compares type and value: a radius written as the text "25" would not equal the
    // number 25. The colour is compared as text, so the case of its digits counts.
    QCOMPARE(circle.value(key), value);
}

// Runs with a QCoreApplication and needs no display; QImage, unlike QPixmap, works without a GUI
// application.
QTEST_GUILESS_MAIN(ResourcesTest)
#include "resources_test.moc"
