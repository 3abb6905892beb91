// The check of the unpacked firmware files against the image the program was built with.

#include "base/carried_image.h"
#include "tests/support/carried_files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

namespace {

// Runs the file check on the shipped firmware pair and on copies with one thing changed, and
// compares the list of faults, order included. Changes to the layout of the DfuSe file are sealed
// with a new CRC, so that the check has to find the change itself. The last test ties the digest
// built into the program to the source image.
const QString crc_wrong = QStringLiteral("the DFU suffix CRC of firmware.dfu is wrong");
// One text covers several causes: other data, another address, a second element or target, and
// bytes after the element.
const QString element_wrong =
    QStringLiteral("firmware.dfu does not hold firmware.bin as its one element at 0x08000000");
const QString digest_wrong = QStringLiteral("the SHA-256 of firmware.bin is not the one built in");

// Offsets in the DfuSe file: target count, element count, element address, first data byte.
const int target_count_at = 10;
// The file prefix takes 11 bytes and the target prefix 274, the last four of which are the element
// count. So the count is at 281, the element's address at 285 and, after the address and a size of
// four bytes each, the data at 293.
const int element_count_at = 11 + 270;
const int address_at = 11 + 274;
const int data_at = address_at + 8;

QByteArray digest_of(const QByteArray& bytes)
{
    // Lower-case hex, the form in which carried_image_digest() is compared below.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

void put_word(QByteArray& bytes, int offset, quint32 word)
{
    // Lowest byte first, as DfuSe stores its numbers: 0x08004000 becomes 00 40 00 08.
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((word >> (8 * i)) & 0xFFu);
}

void flip(QByteArray& bytes, int offset)
{
    // Flipping one bit always changes the byte, whatever it held, so the damage cannot fall on an
    // equal value.
    bytes[offset] = char(bytes[offset] ^ 0x01);
}

// The CRC that dfu-util writes, recomputed after a change, so that only the change is wrong.
void seal(QByteArray& dfu)
{
    // The sum covers all but the last four bytes, which hold the CRC itself, and is stored without
    // the final inversion of the common CRC-32. Seal last: any later change makes it wrong again.
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < dfu.size() - 4; ++i) {
        crc ^= quint8(dfu[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1u) ? 0xEDB88320u : 0u);
    }
    put_word(dfu, dfu.size() - 4, crc);
}

} // namespace

class CarriedImageTest : public QObject
{
    Q_OBJECT

private slots:
    void faults_data()
    {
        QTest::addColumn<QByteArray>("dfu");
        QTest::addColumn<QByteArray>("bin");
        QTest::addColumn<QByteArray>("digest");
        QTest::addColumn<QStringList>("faults");

        const QByteArray dfu = file_bytes(QStringLiteral(VFU_FIRMWARE_DFU));
        const QByteArray bin = file_bytes(QStringLiteral(VFU_FIRMWARE_BIN));
        const QByteArray digest = digest_of(bin);

        QTest::newRow("the shipped files") << dfu << bin << digest << QStringList();

        // The DFU file is untouched, so its CRC holds, but its element no longer equals
        // firmware.bin.
        QByteArray bin_flipped = bin;
        flip(bin_flipped, bin.size() / 2);
        QTest::newRow("one byte of firmware.bin flipped")
            << dfu << bin_flipped << digest << QStringList{element_wrong, digest_wrong};

        // The last byte belongs to the stored CRC, so the element and the digest stay right.
        QByteArray crc_flipped = dfu;
        flip(crc_flipped, dfu.size() - 1);
        QTest::newRow("DFU suffix CRC damaged")
            << crc_flipped << bin << digest << QStringList{crc_wrong};

        // Left unsealed, so the CRC is wrong as well. The digest is taken from firmware.bin and
        // does not notice.
        QByteArray data_flipped = dfu;
        flip(data_flipped, data_at + 100);
        QTest::newRow("element data damaged")
            << data_flipped << bin << digest << QStringList{crc_wrong, element_wrong};

        QByteArray moved = dfu;
        put_word(moved, address_at, 0x08004000u);
        seal(moved);
        QTest::newRow("element at another address")
            << moved << bin << digest << QStringList{element_wrong};

        QByteArray two_elements = dfu;
        // This is the low byte of the count, which now claims an element that the file does not
        // contain.
        two_elements[element_count_at] = 2;
        seal(two_elements);
        QTest::newRow("two elements")
            << two_elements << bin << digest << QStringList{element_wrong};

        QByteArray two_targets = dfu;
        two_targets[target_count_at] = 2;
        seal(two_targets);
        QTest::newRow("two targets") << two_targets << bin << digest << QStringList{element_wrong};

        QByteArray tail = dfu;
        // The DFU suffix is the last 16 bytes, so the extra byte lands between the element and the
        // suffix, which stays at the end.
        tail.insert(dfu.size() - 16, "\xFF", 1);
        seal(tail);
        QTest::newRow("bytes after the element")
            << tail << bin << digest << QStringList{element_wrong};

        // Both files rebuilt alike from another image: only the digest taken at build time tells.
        QTest::newRow("another image in both files")
            << dfu << bin << digest_of("another image") << QStringList{digest_wrong};

        // Empty contents must give all three faults, not an empty list that would pass for a good
        // pair.
        QTest::newRow("files missing") << QByteArray() << QByteArray() << digest
                                       << QStringList{crc_wrong, element_wrong, digest_wrong};
    }

    void faults()
    {
        QFETCH(QByteArray, dfu);
        QFETCH(QByteArray, bin);
        QFETCH(QByteArray, digest);
        QTEST(carried_image_faults(dfu, bin, digest), "faults");
    }

    // The build's digest is the source image's, so the shipped files pass the file check.
    void carriedDigestIsTheSourceImages()
    {
        QCOMPARE(carried_image_digest(), digest_of(file_bytes(QStringLiteral(VFU_FIRMWARE_BIN))));
        // This overload takes paths and no digest, and so checks against the one built in.
        QCOMPARE(carried_image_faults(QStringLiteral(VFU_FIRMWARE_DFU),
                                      QStringLiteral(VFU_FIRMWARE_BIN)),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(CarriedImageTest)
#include "carried_image_test.moc"
