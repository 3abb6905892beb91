// The option bytes as the unit's STM32F4 shows them, and what they say of its flash.
#include "device/option_bytes.h"

#include <QtTest>

using Reading = FlashProtection::Reading;

// Checks how raw option bytes are decoded, and which write-protected sectors an image of a given
// size reaches. The second test fills its FlashProtection by hand, so a fault in the decoding
// cannot hide there. Each test slot runs once for each row of the slot with the same name and
// _data.
class OptionBytesTest : public QObject
{
    Q_OBJECT

private slots:
    void decode_data()
    {
        // Every row streams its values in the order of these columns and with exactly their types,
        // which is why the enum is carried as int.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("reading");
        QTest::addColumn<bool>("sectorsKnown");
        QTest::addColumn<QList<int>>("writeProtected");
        QTest::addColumn<QString>("text");

        // Two hex digits make one byte. The rows vary byte 1, which gives the read protection
        // level, and bytes 8 and 9, the write protection word with its low byte first. A cleared
        // bit there means a protected sector.
        const auto hex = [](const char* h) { return QByteArray::fromHex(h); };
        QTest::newRow("factory") << hex("ECAAFFFFFFFFFFFFFFFFFFFFFFFFFFFF") << int(Reading::level_0)
                                 << true << QList<int>{}
                                 << "read protection level 0, no sector write-protected";
        // Byte 8 is 0xFC, so bits 0 and 1 are clear: sectors 0 and 1.
        QTest::newRow("sectors 0 and 1 write-protected")
            << hex("ECAAFFFFFFFFFFFFFCFFFFFFFFFFFFFF") << int(Reading::level_0) << true
            << QList<int>{0, 1} << "read protection level 0, write-protected sectors: 0, 1";
        // Byte 9 is 0xF7, so its bit 3 is clear: 8 + 3 gives sector 11.
        QTest::newRow("sector 11 write-protected, from the high byte")
            << hex("ECAAFFFFFFFFFFFFFFF7FFFFFFFFFFFF") << int(Reading::level_0) << true
            << QList<int>{11} << "read protection level 0, write-protected sectors: 11";
        // Bits 12 to 15 name no sector of this flash.
        QTest::newRow("high nibble clear, no sector")
            << hex("ECAAFFFFFFFFFFFFFF0FFFFFFFFFFFFF") << int(Reading::level_0) << true
            << QList<int>{} << "read protection level 0, no sector write-protected";
        QTest::newRow("read protection level 1 as 0x00")
            << hex("EC00FFFFFFFFFFFFFFFFFFFFFFFFFFFF") << int(Reading::level_1) << true
            << QList<int>{} << "read protection level 1, no sector write-protected";
        QTest::newRow("read protection level 1 as 0x55")
            << hex("EC55FFFFFFFFFFFF00F0FFFFFFFFFFFF") << int(Reading::level_1) << true
            << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}
            << "read protection level 1, write-protected sectors: 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, "
               "10, 11";
        QTest::newRow("read protection level 2") << hex("ECCCFFFFFFFFFFFFFFFFFFFFFFFFFFFF")
                                                 << int(Reading::level_2) << true << QList<int>{}
                                                 << "read protection level 2, no sector "
                                                    "write-protected";
        // Ten bytes end right after the write protection word, so this is the shortest input that
        // decodes.
        QTest::newRow("just the ten bytes read")
            << hex("ECAAFFFFFFFFFFFFFEFF") << int(Reading::level_0) << true << QList<int>{0}
            << "read protection level 0, write-protected "
               "sectors: 0";
        const QString unknown = QStringLiteral("read protection unknown, write protection unknown");
        QTest::newRow("nothing read")
            << QByteArray() << int(Reading::unknown) << false << QList<int>{} << unknown;
        // Nine bytes hold the low half of the word, 0xFC, but not the high half. Sectors 0 and 1
        // must not be reported from half a word, and the level is dropped as well.
        QTest::newRow("short of the nWRP word")
            << hex("ECAAFFFFFFFFFFFFFC") << int(Reading::unknown) << false << QList<int>{}
            << unknown;
        QTest::newRow("all FF, a blank read") << QByteArray(16, char(0xFF)) << int(Reading::unknown)
                                              << false << QList<int>{} << unknown;
        // Byte 1 is 0x00 as in the level 1 row above, but here the whole read is zero, and that
        // counts as no reading.
        QTest::newRow("all zero") << QByteArray(16, '\0') << int(Reading::unknown) << false
                                  << QList<int>{} << unknown;
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, reading);
        QFETCH(bool, sectorsKnown);
        QFETCH(QList<int>, writeProtected);
        QFETCH(QString, text);

        const FlashProtection protection = decode_option_bytes(bytes);

        QCOMPARE(int(protection.reading), reading);
        // An unknown reading is expected to answer false here, so a caller has to look at the
        // reading itself to tell unknown from level 0.
        QCOMPARE(protection.read_protected(),
                 reading == int(Reading::level_1) || reading == int(Reading::level_2));
        QCOMPARE(protection.sectors_known, sectorsKnown);
        QCOMPARE(protection.write_protected, writeProtected);
        QCOMPARE(protection.toString(), text);
    }

    void protectedInImage_data()
    {
        QTest::addColumn<QList<int>>("writeProtected");
        QTest::addColumn<qint64>("imageSize");
        QTest::addColumn<QList<int>>("hit");

        // A qint64, so that the products below have the type of the imageSize column.
        const qint64 k = 1024;
        QTest::newRow("first sectors, small image")
            << QList<int>{0, 1} << 236556ll << QList<int>{0, 1};
        // Sector 5 runs from 131072 up to 262144, so an image of 236556 bytes ends inside it and
        // does not reach sector 6.
        QTest::newRow("image ends in sector 5") << QList<int>{5, 6} << 236556ll << QList<int>{5};
        // Sectors 0 to 4 take 4 * 16 + 64 = 128 KiB. The end of the image is exclusive, so sector
        // 5 is not touched.
        QTest::newRow("image ends at the end of sector 4")
            << QList<int>{4, 5} << 128 * k << QList<int>{4};
        // Sector 0 is 16 KiB long, so byte 16384, the last one of this image, is the first of
        // sector 1.
        QTest::newRow("image one byte into sector 1")
            << QList<int>{1} << 16 * k + 1 << QList<int>{1};
        QTest::newRow("beyond the image") << QList<int>{11} << 236556ll << QList<int>{};
        QTest::newRow("whole flash") << QList<int>{0, 11} << 1024 * k << QList<int>{0, 11};
        QTest::newRow("empty image") << QList<int>{0} << 0ll << QList<int>{};
    }
    void protectedInImage()
    {
        QFETCH(QList<int>, writeProtected);
        QFETCH(qint64, imageSize);
        QFETCH(QList<int>, hit);
        FlashProtection protection;
        protection.sectors_known = true;
        protection.write_protected = writeProtected;

        QCOMPARE(protection.protected_in_image(imageSize), hit);
    }
};

QTEST_GUILESS_MAIN(OptionBytesTest)
#include "option_bytes_test.moc"
