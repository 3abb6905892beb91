/*
 * Builds flash images in memory and checks what the parser makes of them: fields, validity and
 * exact debug lines. The helpers encode a block, which is a begin marker, product word, name,
 * revision, text pairs and end marker, and lay it over filler bytes. Further tests parse the
 * firmware resource, read files from disk and check the text form. The desired info is kept after
 * its first read, so its file has to be written before that call.
 */
#include "base/work_dir.h"
#include "device/fw_info.h"
#include "tests/device/debug_stream.h"

#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(FW_Info)

namespace {
constexpr int shipped_offset = 428; // where the shipped image has its block
constexpr int flash_size = 2048;    // what identification uploads of the flash
const QByteArray begin_marker = QByteArrayLiteral("\x12\x47\x23\x01");
const QByteArray end_marker = QByteArrayLiteral("\x13\x47\x23\x01");

// A 32-byte text field: the text, then NUL bytes. A text of 32 bytes leaves no NUL.
QByteArray text_field(const QByteArray& text)
{
    return text + QByteArray(qMax(0, 32 - text.size()), '\0');
}

QByteArray little_endian(quint32 word)
{
    QByteArray bytes;
    // Lowest byte first: 0x0302012B becomes 2B 01 02 03, the order in which the product text lists
    // them.
    for (int i = 0; i < 4; ++i)
        bytes.append(char(word >> (8 * i)));
    return bytes;
}

// One block before encoding. The defaults form a valid block without pairs, so a row sets just the
// field it is about. The low byte 0x2B of the word is the 43 in the product text.
struct Block
{
    quint32 productWord = 0xFFFFFF2B;
    QByteArray name = "Z4";
    QByteArray revision = "B2";
    QList<QPair<QByteArray, QByteArray>> pairs;
};

// As long as the texts fit their fields, the part before the pairs takes 4 + 4 + 32 + 32 = 72
// bytes and each pair adds 64. With nine pairs and a start at 428, the end marker lands at 428 +
// 72 + 576 = 1076.
QByteArray block_bytes(const Block& block)
{
    QByteArray bytes = begin_marker + little_endian(block.productWord) + text_field(block.name) +
                       text_field(block.revision);
    for (const auto& pair : block.pairs)
        bytes += text_field(pair.first) + text_field(pair.second);
    return bytes + end_marker;
}

// Overwrites as many bytes as it puts in, so the image keeps its size and other offsets stay put,
// provided the bytes fit behind the offset. The image is taken by value, so the caller's own is
// unchanged.
QByteArray placed(QByteArray image, int offset, const QByteArray& bytes)
{
    return image.replace(offset, bytes.size(), bytes);
}

// Erased flash of the uploaded size holding the bytes at the offset.
QByteArray image_with(const QByteArray& bytes, int offset = shipped_offset, int size = flash_size)
{
    return placed(QByteArray(size, '\xFF'), offset, bytes);
}

// Markers alone, for layouts that no block builder would produce; -1 leaves one out.
QByteArray image_with_markers(int begin, int end, int size = flash_size)
{
    QByteArray image(size, '\0');
    if (begin >= 0)
        image = placed(image, begin, begin_marker);
    if (end >= 0)
        image = placed(image, end, end_marker);
    return image;
}

QList<QPair<QByteArray, QByteArray>> shipped_like_pairs()
{
    return {{"Build date", "May 14 2024"},     {"Build time", "09:41:07"},
            {"App commit", "3f9a2c1"},         {"Boot commit", "77d0e4b"},
            {"HAL commit", "a1b2c3d"},         {"Driver commit", "0c0ffee"},
            {"Config commit", "5eed5ee"},      {"Release", "rel-B2"},
            {"Compiler", "arm-none-eabi 12.2"}};
}

// Expected pairs are bytes and parsed ones are QString. Both overloads must build the same "key =
// value" line, or equal pairs would compare as different.
QStringList flattened(const QList<QPair<QByteArray, QByteArray>>& pairs)
{
    QStringList lines;
    for (const auto& pair : pairs)
        lines << QString::fromUtf8(pair.first + " = " + pair.second);
    return lines;
}

QStringList flattened(const QList<QPair<QString, QString>>& pairs)
{
    QStringList lines;
    for (const auto& pair : pairs)
        lines << pair.first + QStringLiteral(" = ") + pair.second;
    return lines;
}

// The two spaces after each equals sign belong to the expected text, since log lines are compared
// exactly. An offset of -1 means that the marker was not found.
QString debug_offsets(int begin, int end)
{
    return QStringLiteral("debug: index_beg =  %1 index_end =  %2").arg(begin).arg(end);
}

QString debug_pair_area(int begin, int end)
{
    return debug_offsets(begin, end) +
           QStringLiteral(" nr_of_pair_bytes = %1").arg(end - begin - 72);
}

bool write_file(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

FW_Info sample_info()
{
    FW_Info info;
    info.product = ProductInfo(0xFFFFFF2Bu);
    info.name = QStringLiteral("Z4");
    info.revision = QStringLiteral("B2");
    info.valid = true;
    return info;
}
} // namespace

class TestFwInfo : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void carriedImage();
    void readFile_data();
    void readFile();
    void desiredIsReadOnce();
    void text_data();
    void text();
    void debugStreamIsUnquoted();
};

void TestFwInfo::parse_data()
{
    // Each row must stream its values in this column order and with these types. A plain string
    // literal is stored as a QString, which is why "Z4" fits a text column.
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QStringList>("details");
    QTest::addColumn<QStringList>("log");

    const QString none = QStringLiteral("ProductInfo: invalid (0)");
    const QString zeph = QStringLiteral("ProductInfo: ZEPH (43)");
    const QStringList no_log;

    Block shipped;
    shipped.pairs = shipped_like_pairs();
    QTest::newRow("shipped layout, nine pairs")
        << image_with(block_bytes(shipped)) << true << zeph << "Z4"
        << "B2" << flattened(shipped.pairs) << no_log;

    QTest::newRow("no pairs") << image_with(block_bytes(Block())) << true << zeph << "Z4"
                              << "B2" << QStringList() << no_log;

    Block with_extra;
    with_extra.productWord = 0x0302012B;
    QTest::newRow("product word with extra bytes")
        << image_with(block_bytes(with_extra)) << true << "ProductInfo: ZEPH (43) [2b 01 02 03]"
        << "Z4"
        << "B2" << QStringList() << no_log;

    // The pair after the empty key is well formed, yet it is expected to be dropped too: the
    // details stop there, while the block remains valid.
    Block cut_by_key;
    cut_by_key.pairs = {{"Build date", "May 14 2024"}, {"", "lost"}, {"Release", "rel-B2"}};
    QTest::newRow("key starting with NUL ends the details")
        << image_with(block_bytes(cut_by_key)) << true << zeph << "Z4"
        << "B2" << QStringList{"Build date = May 14 2024"} << no_log;

    Block cut_by_value;
    cut_by_value.pairs = {{"Build date", "May 14 2024"}, {"Release", ""}, {"Compiler", "gcc"}};
    QTest::newRow("empty value ends the details")
        << image_with(block_bytes(cut_by_value)) << true << zeph << "Z4"
        << "B2" << QStringList{"Build date = May 14 2024"} << no_log;

    // All 32 bytes are used, so no NUL ends the text. The name is expected to be empty, but the
    // revision in the next field is still read. The row after this one shows that 31 characters
    // come through whole.
    Block long_name;
    long_name.name = QByteArray(32, 'N');
    QTest::newRow("32-character name without NUL")
        << image_with(block_bytes(long_name)) << true << zeph << ""
        << "B2" << QStringList() << no_log;

    Block longest_name;
    longest_name.name = QByteArray(31, 'N');
    QTest::newRow("31-character name") << image_with(block_bytes(longest_name)) << true << zeph
                                       << QString(31, 'N') << "B2" << QStringList() << no_log;

    Block utf8;
    utf8.revision = "B\xC3\xA9";
    QTest::newRow("UTF-8 revision") << image_with(block_bytes(utf8)) << true << zeph << "Z4"
                                    << QString::fromUtf8("B\xC3\xA9") << QStringList() << no_log;

    QTest::newRow("end marker at 1948, the last place")
        << image_with(block_bytes(Block()), 1948 - 72) << true << zeph << "Z4"
        << "B2" << QStringList() << no_log;

    // 498 - 428 - 72 = -2 puts the end marker inside the revision field, and the 28 of the next
    // row is no whole number of 64-byte pairs. Both are invalid and log the size of the pair area.
    QTest::newRow("pair area -2") << image_with_markers(428, 498) << false << none << ""
                                  << "" << QStringList() << QStringList{debug_pair_area(428, 498)};
    QTest::newRow("pair area 28") << image_with_markers(428, 528) << false << none << ""
                                  << "" << QStringList() << QStringList{debug_pair_area(428, 528)};
    // The block's own end marker is still at 500, but the first one in the image counts: 300 - 428
    // - 72 = -200.
    QTest::newRow("end marker before the begin marker")
        << placed(image_with(block_bytes(Block())), 300, end_marker) << false << none << ""
        << "" << QStringList() << QStringList{debug_pair_area(428, 300)};
    // A marker too far back gives an invalid result without a log line, unlike a missing marker or
    // a bad pair area. The place therefore has to be judged before the pair area is logged.
    QTest::newRow("begin marker at 1949")
        << image_with_markers(1949, 1949 + 72, 2100) << false << none << ""
        << "" << QStringList() << no_log;
    QTest::newRow("end marker at 1949") << image_with_markers(1800, 1949) << false << none << ""
                                        << "" << QStringList() << no_log;
    QTest::newRow("missing end marker")
        << image_with_markers(428, -1) << false << none << ""
        << "" << QStringList() << QStringList{debug_offsets(428, -1)};
    QTest::newRow("missing begin marker")
        << image_with_markers(-1, 500) << false << none << ""
        << "" << QStringList() << QStringList{debug_offsets(-1, 500)};
    QTest::newRow("no bytes") << QByteArray() << false << none << ""
                              << "" << QStringList() << QStringList{debug_offsets(-1, -1)};
    // Offset 0 is a marker that was found, unlike -1. The full block is 652 bytes long, so its
    // first 200 bytes stop short of the end marker.
    QTest::newRow("block cut off by the end of the data")
        << block_bytes(shipped).left(200) << false << none << ""
        << "" << QStringList() << QStringList{debug_offsets(0, -1)};
}

void TestFwInfo::parse()
{
    QFETCH(QByteArray, image);
    QFETCH(bool, valid);
    QFETCH(QString, product);
    QFETCH(QString, name);
    QFETCH(QString, revision);
    QFETCH(QStringList, details);
    QFETCH(QStringList, log);

    LogCapture capture;
    const FW_Info info = parse_FW_info(image);
    QCOMPARE(capture.leveled_lines(), log);
    QCOMPARE(info.valid, valid);
    QCOMPARE(info.product.toString(), product);
    QCOMPARE(info.name, name);
    QCOMPARE(info.revision, revision);
    QCOMPARE(flattened(info.details), details);
}

void TestFwInfo::carriedImage()
{
    QFile file(QStringLiteral(":resources/firmware.bin"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray image = file.readAll();

    const FW_Info info = parse_FW_info(image);
    QVERIFY(info.valid);
    QCOMPARE(info.product.toString(), QStringLiteral("ProductInfo: ZEPH (43)"));
    QCOMPARE(info.name, QStringLiteral("Z4"));
    QCOMPARE(info.revision.size(), 2);
    QCOMPARE(info.details.size(), 9);
    // The offsets agree with the nine details: 1076 - 428 - 72 = 576 bytes, or nine pairs of 64. A
    // resource with another layout fails here, which ties shipped_offset to the real image.
    QCOMPARE(image.indexOf(begin_marker), 428);
    QCOMPARE(image.indexOf(end_marker), 1076);
}

void TestFwInfo::readFile_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");

    QTest::newRow("unreadable file") << false << QByteArray() << false;
    QTest::newRow("file with a block") << true << image_with(block_bytes(Block())) << true;
}

void TestFwInfo::readFile()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("firmware.bin"));
    // Without this write the path names a file that does not exist. Reading it is expected to give
    // an invalid info with an empty name and to log nothing.
    if (exists)
        QVERIFY(write_file(path, content));

    LogCapture capture;
    const FW_Info info = read_FW_info(path);
    QCOMPARE(capture.leveled_lines(), QStringList());
    QCOMPARE(info.valid, valid);
    QCOMPARE(info.name, valid ? QStringLiteral("Z4") : QString());
}

void TestFwInfo::desiredIsReadOnce()
{
    QVERIFY(work_dir.isValid());
    const QString path = work_file_path(firmware_bin);
    QVERIFY(write_file(path, image_with(block_bytes(Block()))));

    {
        // The inner scope ends this capture before the second one begins, so each check sees the
        // messages of its own call.
        LogCapture capture;
        const FW_Info first = desired_FW_info(work_file_path(firmware_bin));
        QCOMPARE(capture.leveled_lines(),
                 QStringList{"debug: Reading desired FW_Info from  \"" + path + "\""});
        QVERIFY(first.valid);
        QCOMPARE(first.revision, QStringLiteral("B2"));
    }

    // A changed file is not read again.
    QVERIFY(write_file(path, QByteArray(flash_size, '\xFF')));
    LogCapture capture;
    // The file now holds no markers, so a second read would give an invalid info. The revision B2
    // and the empty log show that the first result is handed out again.
    const FW_Info later = desired_FW_info(work_file_path(firmware_bin));
    QCOMPARE(capture.leveled_lines(), QStringList());
    QVERIFY(later.valid);
    QCOMPARE(later.revision, QStringLiteral("B2"));
}

void TestFwInfo::text_data()
{
    QTest::addColumn<FW_Info>("info");
    QTest::addColumn<QString>("text");

    // Keys and values are padded with spaces to 31 characters, "Release" with 24 and "rel-B2" with
    // 25. Pairs are separated by newlines, and none follows the last.
    FW_Info two_pairs = sample_info();
    two_pairs.details = {{"Build date", "May 14 2024"}, {"Release", "rel-B2"}};
    QTest::newRow("valid with pairs")
        << two_pairs
        << QStringLiteral("FW info:\n"
                          "  Type: ProductInfo: ZEPH (43)\n"
                          "  Name: Z4\n"
                          "  Rev.: B2\n"
                          "  Details:\n"
                          "    Build date                     : May 14 2024                    \n"
                          "    Release                        : rel-B2                         ");

    FW_Info long_texts = sample_info();
    long_texts.details = {{QString(33, 'k'), QString(40, 'v')}};
    QTest::newRow("texts longer than 31 are not cut")
        << long_texts
        << QStringLiteral("FW info:\n  Type: ProductInfo: ZEPH (43)\n  Name: Z4\n  Rev.: B2\n"
                          "  Details:\n    ") +
               QString(33, 'k') + QStringLiteral(": ") + QString(40, 'v');

    QTest::newRow("valid without pairs")
        << sample_info()
        << QStringLiteral(
               "FW info:\n  Type: ProductInfo: ZEPH (43)\n  Name: Z4\n  Rev.: B2\n  Details:");

    QTest::newRow("default") << FW_Info() << QStringLiteral("FW info:\n\tInvalid");

    FW_Info invalid_with_content = two_pairs;
    invalid_with_content.valid = false;
    QTest::newRow("invalid with content")
        << invalid_with_content << QStringLiteral("FW info:\n\tInvalid");
}

void TestFwInfo::text()
{
    QFETCH(FW_Info, info);
    QFETCH(QString, text);

    QCOMPARE(info.toString(), text);
}

void TestFwInfo::debugStreamIsUnquoted()
{
    FW_Info info = sample_info();
    info.details = {{"Release", "rel-B2"}};
    // The expected line is built with toString, so this checks the quoting and the space after the
    // value, while the wording itself is left to the text rows.
    QCOMPARE(info_line_with(info), QStringLiteral("info: ") + info.toString() + " \"after\"");
}

QTEST_GUILESS_MAIN(TestFwInfo)
#include "fw_info_test.moc"
