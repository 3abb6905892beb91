/*
 * Builds OTP areas byte by byte, runs them through parse_OTP_info or read_OTP_info, and compares
 * the decoded product, the valid and blank flags, the text form and the log lines. The helpers
 * start from an erased area filled with 0xFF and lay 16-byte records over it, so a row names
 * little more than an offset and a type. A LogCapture has to exist before the decoder is called,
 * because it sees messages written during its own lifetime only. The file tests go through a
 * temporary directory and repeat just enough cases to tell a missing file from an empty one.
 */
#include "device/otp_info.h"
#include "tests/device/debug_stream.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
constexpr int area_size = 512;

QByteArray erased_area(int size = area_size)
{
    return QByteArray(size, '\xFF');
}

// A 16-byte record: marker 0x01234711, the product word, then data the decoder ignores.
QByteArray record(quint8 type, const QByteArray& extra = QByteArray(3, '\xFF'))
{
    // The marker is stored low byte first, so 0x01234711 becomes 11 47 23 01. With the type byte,
    // three extra bytes and eight more, the record is 4 + 1 + 3 + 8 = 16 bytes; an extra of
    // another length would break the 16-byte layout.
    return QByteArrayLiteral("\x11\x47\x23\x01") + char(type) + extra +
           QByteArrayLiteral("\x10\x20\x30\x40\x50\x60\x70\x80");
}

QByteArray placed(QByteArray area, int offset, const QByteArray& bytes)
{
    // Overwrites as many bytes as it inserts, so the area keeps its size as long as offset plus
    // length fits inside it. The area is taken by value and the caller's copy stays as it was.
    return area.replace(offset, bytes.size(), bytes);
}

QByteArray area_with_record(int offset, quint8 type)
{
    return placed(erased_area(), offset, record(type));
}

// Expected for the type bytes 0 and 255, which are logged differently from a type that merely has
// no row.
const QString device_not_used =
    QStringLiteral("info: Device not used, has invalid info in its OTP info.");
} // namespace

class TestOtpInfo : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void readFile_data();
    void readFile();
    void text_data();
    void text();
    void debugStreamIsUnquoted();
};

void TestOtpInfo::parse_data()
{
    QTest::addColumn<QByteArray>("upload");
    QTest::addColumn<QString>("product");
    QTest::addColumn<int>("rawType");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("blank");
    QTest::addColumn<QStringList>("log");

    const QString none = QStringLiteral("ProductInfo: invalid (0)");
    const QString zeph = QStringLiteral("ProductInfo: ZEPH (43)");

    QTest::newRow("512 erased bytes")
        << erased_area() << none << 0 << false << true << QStringList();
    // An empty upload counts as blank, just like 512 erased bytes.
    QTest::newRow("no bytes") << QByteArray() << none << 0 << false << true << QStringList();
    QTest::newRow("record at 0") << area_with_record(0, 43) << zeph << 43 << true << false
                                 << QStringList();
    // Type 11 at offset 0 is superseded by type 43 at offset 16: the last record in the area
    // decides.
    QTest::newRow("records at 0 and 16, the later counts")
        << placed(area_with_record(0, 11), 16, record(43)) << zeph << 43 << true << false
        << QStringList();
    // 496 is 512 - 16, the last place where a whole record fits.
    QTest::newRow("record at 496")
        << area_with_record(496, 43) << zeph << 43 << true << false << QStringList();
    // Extra bytes other than ff ff ff add a bracket to the text with the raw type byte first: 43
    // is 2b, then 01 02 03.
    QTest::newRow("extra bytes kept")
        << placed(erased_area(), 32, record(43, QByteArrayLiteral("\x01\x02\x03")))
        << "ProductInfo: ZEPH (43) [2b 01 02 03]" << 43 << true << false << QStringList();
    // The second marker lies inside the record at 0, off the 16-byte grid. It makes the result
    // invalid instead of letting the decoder fall back to the good record before it, and the byte
    // after it, 0x50, is not taken as a type either.
    QTest::newRow("last marker at offset 8")
        << placed(area_with_record(0, 43), 8, QByteArrayLiteral("\x11\x47\x23\x01")) << none << 0
        << false << false << QStringList();
    // The record starts just past the 512-byte area, so it is not decoded. The upload is still not
    // blank, although its first 512 bytes are all erased.
    QTest::newRow("record at 512 of a longer upload")
        << placed(erased_area(528), 512, record(43)) << none << 0 << false << false
        << QStringList();
    // The substitution reaches rawType too: it reads 43, not 0x23.
    QTest::newRow("type 0x23 read as 43")
        << area_with_record(0, 0x23) << zeph << 43 << true << false << QStringList();
    // The log names the product as type 254 with its raw byte 32, while the returned product is
    // reset to type 0 and keeps 0x32 in rawType. The quotes and the second space come from
    // streaming a QString into qInfo after a text that already ends in a space.
    QTest::newRow("type without a row")
        << area_with_record(0, 0x32) << none << 0x32 << false << false
        << QStringList{QStringLiteral("info: Unknown device type according to OTP info,  "
                                      "\"ProductInfo: unknown (254) [32 ff ff ff]\"")};
    QTest::newRow("type 254") << area_with_record(0, 254) << none << 254 << false << false
                              << QStringList{QStringLiteral(
                                     "info: Unknown device type according to OTP info,  "
                                     "\"ProductInfo: unknown (254) [fe ff ff ff]\"")};
    QTest::newRow("type 0") << area_with_record(0, 0) << none << 0 << false << false
                            << QStringList{device_not_used};
    // Unlike an unknown type, 255 stays in the returned product, so its text is "undefined (255)".
    QTest::newRow("type 255") << area_with_record(0, 255) << "ProductInfo: undefined (255)" << 255
                              << false << false << QStringList{device_not_used};
    // One wrong marker byte means that no record is found; since the area holds other data it is
    // not blank, and nothing is logged.
    QTest::newRow("wrong marker") << placed(area_with_record(0, 43), 0,
                                            QByteArrayLiteral("\x11\x47\x23\x02"))
                                  << none << 0 << false << false << QStringList();
    // Twelve bytes hold the whole marker and product word, yet a record counts only when all 16
    // bytes are there.
    QTest::newRow("short upload cuts the record")
        << record(43).left(12) << none << 0 << false << false << QStringList();
    QTest::newRow("upload of exactly one record")
        << record(43) << zeph << 43 << true << false << QStringList();
}

void TestOtpInfo::parse()
{
    QFETCH(QByteArray, upload);
    QFETCH(QString, product);
    QFETCH(int, rawType);
    QFETCH(bool, valid);
    QFETCH(bool, blank);
    QFETCH(QStringList, log);

    // Must come before the parse call, or its messages would go to the previous handler.
    LogCapture capture;
    const OTP_Info otp = parse_OTP_info(upload);
    QCOMPARE(capture.leveled_lines(), log);
    QCOMPARE(otp.product.toString(), product);
    QCOMPARE(otp.product.rawType, rawType);
    QCOMPARE(otp.valid, valid);
    QCOMPARE(otp.blank, blank);
}

void TestOtpInfo::readFile_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("blank");

    // A file that cannot be read says nothing about the unit, so it is neither valid nor blank. An
    // empty file, in the next row, is blank.
    QTest::newRow("unreadable file") << false << QByteArray() << false << false;
    QTest::newRow("empty file") << true << QByteArray() << false << true;
    QTest::newRow("file with a record") << true << area_with_record(0, 43) << true << false;
}

void TestOtpInfo::readFile()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    QFETCH(bool, blank);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("uploaded_OTP.bin"));
    if (exists) {
        // Scoped to this block so that the content is flushed and the file closed before
        // read_OTP_info opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    LogCapture capture;
    const OTP_Info otp = read_OTP_info(path);
    // No row may log anything, not even the one with the missing file.
    QCOMPARE(capture.leveled_lines(), QStringList());
    QCOMPARE(otp.valid, valid);
    QCOMPARE(otp.blank, blank);
    QCOMPARE(otp.product.type, quint8(valid ? 43 : 0));
}

void TestOtpInfo::text_data()
{
    QTest::addColumn<QByteArray>("upload");
    QTest::addColumn<QString>("text");

    QTest::newRow("usable type 43")
        << area_with_record(0, 43)
        << QStringLiteral("OTP info:\nMarker valid\nProduct: ProductInfo: ZEPH (43)\n");
    QTest::newRow("blank area")
        << erased_area()
        << QStringLiteral("OTP info:\nMarker invalid\nProduct: ProductInfo: invalid (0)\n");
}

void TestOtpInfo::text()
{
    QFETCH(QByteArray, upload);
    QFETCH(QString, text);

    QCOMPARE(parse_OTP_info(upload).toString(), text);
}

void TestOtpInfo::debugStreamIsUnquoted()
{
    const OTP_Info otp = parse_OTP_info(area_with_record(0, 43));
    // The text of an OTP_Info ends in a newline, so the quoted word lands on a line of its own
    // within the same message.
    QCOMPARE(info_line_with(otp), QStringLiteral("info: ") + otp.toString() + " \"after\"");
}

QTEST_APPLESS_MAIN(TestOtpInfo)
#include "otp_info_test.moc"
