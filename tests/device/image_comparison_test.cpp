// The read-back's evidence for a unit's record: its digest, and where it first leaves the image.
#include "device/image_comparison.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// first_difference is checked on plain byte arrays, compare_with_image on files in a temporary
// directory. Both report an offset counted from 0, with -1 when no difference was found.
class ImageComparisonTest : public QObject
{
    Q_OBJECT

private slots:
    void firstDifference_data()
    {
        QTest::addColumn<QByteArray>("readBack");
        QTest::addColumn<qint64>("expected");

        const QByteArray image("\x01\x02\x03\x04\x05", 5);
        QTest::newRow("equal") << image << qint64(-1);
        // The explicit length matters here: without it the array would end at the leading zero
        // byte and be empty.
        QTest::newRow("first byte") << QByteArray("\x00\x02\x03\x04\x05", 5) << qint64(0);
        QTest::newRow("last byte") << QByteArray("\x01\x02\x03\x04\x06", 5) << qint64(4);
        // Bytes 0 to 2 agree and then the read-back ends, so the difference is at its length, 3. A
        // matching prefix does not count as equal.
        QTest::newRow("short read-back, the rest equal") << image.left(3) << qint64(3);
        QTest::newRow("longer read-back") << image + QByteArray(1, '\xFF') << qint64(5);
        // With nothing to compare, the first missing byte is at 0; -1 would claim equality.
        QTest::newRow("empty read-back") << QByteArray() << qint64(0);
    }
    void firstDifference()
    {
        QFETCH(QByteArray, readBack);
        QFETCH(qint64, expected);
        const QByteArray image("\x01\x02\x03\x04\x05", 5);

        QCOMPARE(first_difference(image, readBack), expected);
    }

    void readBackFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray image(4096, '\x5A');
        QByteArray readBack = image;
        readBack[2049] = '\0';
        // Each QFile is destroyed at the end of its pass, which flushes and closes it before the
        // comparison opens the path.
        for (const auto& [name, bytes] :
             {std::pair<QString, QByteArray>{"image.bin", image}, {"read.bin", readBack}}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bytes), qint64(bytes.size()));
        }

        const ImageComparison c =
            compare_with_image(dir.filePath("image.bin"), dir.filePath("read.bin"));

        QVERIFY(c.read);
        QCOMPARE(c.first_difference, qint64(2049));
        // The digest is that of the read-back, not of the image, as lower-case hex text.
        QCOMPARE(c.sha256, QCryptographicHash::hash(readBack, QCryptographicHash::Sha256).toHex());
    }

    // No read-back file: nothing was read, so nothing is claimed about the flash.
    void missingReadBack()
    {
        QTemporaryDir dir;
        const ImageComparison c =
            compare_with_image(dir.filePath("image.bin"), dir.filePath("missing.bin"));

        QVERIFY(!c.read);
        QVERIFY(c.sha256.isEmpty());
        QCOMPARE(c.first_difference, qint64(-1));
    }
};

QTEST_GUILESS_MAIN(ImageComparisonTest)
#include "image_comparison_test.moc"
