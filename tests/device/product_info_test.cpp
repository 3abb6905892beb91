/*
 * Checks how a 32-bit product word is split into a type, a raw type and three extra bytes, and how
 * the result is printed, compared and named. Words are written as numbers, so the lowest byte is
 * the type and the higher bytes are the extra bytes in order. A type byte without a row in the
 * product table becomes 254, while rawType keeps what was read; several tests depend on that
 * difference. The name and class tests work from the type number alone.
 */
#include "device/product_info.h"
#include "tests/device/debug_stream.h"

#include <QtTest>

class TestProductInfo : public QObject
{
    Q_OBJECT

private slots:
    void fromProductWord_data();
    void fromProductWord();
    void text_data();
    void text();
    void equality_data();
    void equality();
    void names_data();
    void names();
    void typeClasses_data();
    void typeClasses();
    void debugStreamIsUnquoted();
};

void TestProductInfo::fromProductWord_data()
{
    QTest::addColumn<quint32>("word");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("rawType");
    QTest::addColumn<QByteArray>("extra");

    // 0x0302012B splits from the low end: 2B is type 43, then the extra bytes 01, 02, 03.
    QTest::newRow("type 43 with extra bytes") << 0x0302012Bu << 43 << 43 << QByteArray("\1\2\3");
    // 0x32 is 50, which has no row: type becomes 254 and rawType stays 50.
    QTest::newRow("type byte without a row") << 0xFFFFFF32u << 254 << 0x32 << QByteArray(3, '\xFF');
    QTest::newRow("type 255") << 0xFFFFFFFFu << 255 << 255 << QByteArray(3, '\xFF');
    // The extra bytes are given as a count and a fill value because a string literal of zero bytes
    // would yield an empty array.
    QTest::newRow("type 0") << 0x00000000u << 0 << 0 << QByteArray(3, '\0');
}

void TestProductInfo::fromProductWord()
{
    QFETCH(quint32, word);
    QFETCH(int, type);
    QFETCH(int, rawType);
    QFETCH(QByteArray, extra);

    const ProductInfo product(word);
    QCOMPARE(int(product.type), type);
    QCOMPARE(product.rawType, rawType);
    // Three is passed as the length because the extra bytes are raw data without a terminator and
    // may include zeros.
    const QByteArray actual_extra{reinterpret_cast<const char*>(product.extra.data()), 3};
    QCOMPARE(actual_extra, extra);
}

void TestProductInfo::text_data()
{
    QTest::addColumn<quint32>("word");
    QTest::addColumn<QString>("text");

    QTest::newRow("type 43, no extra") << 0xFFFFFF2Bu << "ProductInfo: ZEPH (43)";
    QTest::newRow("type 43, extra 01 02 03")
        << 0x0302012Bu << "ProductInfo: ZEPH (43) [2b 01 02 03]";
    // One byte other than ff is enough to show all of them: 0xFF00FF8C prints as 8c, ff, 00, ff.
    QTest::newRow("one extra byte set") << 0xFF00FF8Cu << "ProductInfo: SELV (140) [8c ff 00 ff]";
    // An unknown type gets the bracket even when its extra bytes are all ff, since 254 alone would
    // hide the byte that was read.
    QTest::newRow("type byte without a row")
        << 0xFFFFFF32u << "ProductInfo: unknown (254) [32 ff ff ff]";
    QTest::newRow("type 254 itself") << 0xFFFFFFFEu << "ProductInfo: unknown (254) [fe ff ff ff]";
    // The types 0 and 255 print without a bracket here, as their number already equals the raw
    // byte.
    QTest::newRow("type 0") << 0xFFFFFF00u << "ProductInfo: invalid (0)";
    QTest::newRow("type 255") << 0xFFFFFFFFu << "ProductInfo: undefined (255)";
    QTest::newRow("small type") << 0xFFFFFF03u << "ProductInfo: KVRA (3)";
}

void TestProductInfo::text()
{
    QFETCH(quint32, word);
    QFETCH(QString, text);

    QCOMPARE(ProductInfo(word).toString(), text);
}

void TestProductInfo::equality_data()
{
    QTest::addColumn<quint32>("left");
    QTest::addColumn<quint32>("right");
    QTest::addColumn<bool>("equal");

    // Both words map to type 254 with the same extra bytes. Equality leaves rawType out, so 0x32
    // and 0xFE compare equal.
    QTest::newRow("raw type differs only") << 0xFFFFFF32u << 0xFFFFFFFEu << true;
    QTest::newRow("extra bytes differ") << 0xFFFFFF2Bu << 0x0302012Bu << false;
    // The last extra byte is the highest byte of the word, 03 against 04; this row catches a
    // comparison that stops one byte early.
    QTest::newRow("last extra byte differs") << 0x0302012Bu << 0x0402012Bu << false;
    QTest::newRow("types differ") << 0xFFFFFF2Bu << 0xFFFFFF0Bu << false;
}

void TestProductInfo::equality()
{
    QFETCH(quint32, left);
    QFETCH(quint32, right);
    QFETCH(bool, equal);

    QCOMPARE(ProductInfo(left) == ProductInfo(right), equal);
    // Tested next to == so that the two operators cannot drift apart.
    QCOMPARE(ProductInfo(left) != ProductInfo(right), !equal);
}

void TestProductInfo::names_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<QString>("displayName");

    QTest::newRow("43") << 43 << "ZEPH"
                        << "Z4"
                        << "Z4 Glint";
    // One type may stand for two display names; they come as one string joined by an HTML line
    // break, so a plain-text user of displayName has to deal with the tag.
    QTest::newRow("140, two display names") << 140 << "SELV"
                                            << "T30"
                                            << "Vantelo T30 Plus<br>Vantelo T30";
    QTest::newRow("255") << 255 << "undefined"
                         << "?"
                         << "?";
    // A type without a row has a code text that says so, but empty short and display names.
    QTest::newRow("type without a row") << 50 << "impossible type" << QString() << QString();
}

void TestProductInfo::names()
{
    QFETCH(int, type);
    QFETCH(QString, code);
    QFETCH(QString, shortName);
    QFETCH(QString, displayName);

    ProductInfo product;
    // Set directly instead of through a product word, which would turn 50 into 254 and never reach
    // the lookup with a missing row.
    product.type = quint8(type);
    QCOMPARE(type_name(type), code);
    QCOMPARE(product.shortName(), shortName);
    QCOMPARE(product.displayName(), displayName);
}

void TestProductInfo::typeClasses_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("defined");
    QTest::addColumn<bool>("known");

    // The rows sit on the edges of two ranges: 0 and 255 are not defined, and 254 is defined but
    // not known, because it marks a type that was not recognised.
    QTest::newRow("0") << 0 << false << false;
    QTest::newRow("1") << 1 << true << true;
    QTest::newRow("253") << 253 << true << true;
    QTest::newRow("254") << 254 << true << false;
    QTest::newRow("255") << 255 << false << false;
}

void TestProductInfo::typeClasses()
{
    QFETCH(int, type);
    QFETCH(bool, defined);
    QFETCH(bool, known);

    QCOMPARE(is_defined_type(type), defined);
    QCOMPARE(is_known_type(type), known);
}

void TestProductInfo::debugStreamIsUnquoted()
{
    // The expected line has the product text without quotes and the word after it with quotes, so
    // printing a product must not change the stream's quoting for what follows.
    QCOMPARE(info_line_with(ProductInfo(0x0302012Bu)),
             QStringLiteral("info: ProductInfo: ZEPH (43) [2b 01 02 03] \"after\""));
}

QTEST_APPLESS_MAIN(TestProductInfo)
#include "product_info_test.moc"
