// The GUI settings reader, the label lookup and the diagnostic forms.

#include "resources/resource_registration.h"
#include "tests/support/log_capture.h"
#include "tests/ui/setting_builders.h"
#include "ui/gui_settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

// Runs JSON fixtures through read_settings and checks the labels and circles that come out, the
// lookup of a label by id and the text that qDebug prints. Qt Test calls each "_data" slot first,
// then the slot of the same name once per row. Most reading tests pass through write_file, which
// puts a fixture on disk for the reader, and compare the result with settings built in memory. The
// tests share only the temporary folder and the embedded resource, both checked or made ready in
// initTestCase. The two declarations let QVariant and the test tables carry the setting types.
Q_DECLARE_METATYPE(LabelSetting)
Q_DECLARE_METATYPE(CircleSetting)

namespace {
const QString embedded_path = QStringLiteral(":resources/settings_GUI.json");

// JSON fixtures are written with single quotes for readability.
QByteArray json(const char* text)
{
    // Every single quote is replaced, so a fixture can't hold an apostrophe. The text also ends at
    // its first NUL, so rows that need a NUL join it on afterwards.
    return QByteArray(text).replace('\'', '"');
}

// The last two flags are create, then white; swapped, they still compile.
LabelSetting label(const QString& id, int x, int y, int size, const QString& font,
                   const QString& text, bool create, bool white)
{
    LabelSetting setting;
    setting.id = id;
    setting.x = x;
    setting.y = y;
    setting.size = size;
    setting.font = font;
    setting.text = text;
    setting.create = create;
    setting.white = white;
    return setting;
}

// A failed QCOMPARE returns from this helper only: the test is marked as failed, but the caller
// goes on with its next line.
void compare_label(const LabelSetting& actual, const LabelSetting& expected)
{
    QCOMPARE(actual.id, expected.id);
    QCOMPARE(actual.x, expected.x);
    QCOMPARE(actual.y, expected.y);
    QCOMPARE(actual.size, expected.size);
    QCOMPARE(actual.font, expected.font);
    QCOMPARE(actual.text, expected.text);
    QCOMPARE(actual.create, expected.create);
    QCOMPARE(actual.white, expected.white);
}
} // namespace

class GuiSettingsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Gives the fixture a path of its own and returns it. The file object is destroyed on return,
    // which flushes and closes the file before the caller reads it.
    QString write_file(const QByteArray& contents)
    {
        // Counts over all tests and rows, so the names run settings_1.json, settings_2.json and no
        // call overwrites an earlier fixture.
        static int count = 0;
        QString path = dir.filePath(QStringLiteral("settings_%1.json").arg(++count));
        QFile file(path);
        // A short write counts as a failure too: a truncated fixture would test something other
        // than its row says. qFatal is used because QVERIFY can't return from a function with a
        // result.
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            qFatal("cannot write the fixture %s", qPrintable(path));
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Registers the resources only when the embedded file can't be found yet.
        if (!QFile::exists(embedded_path))
            register_resources();
    }

    void readsLabel_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<LabelSetting>("expected");
        // Stands for an element from which nothing could be read; the other rows spell the
        // defaults out.
        const LabelSetting defaults;

        QTest::newRow("all keys")
            << json("{'id': 'a', 'position': {'x': 3, 'y': 4}, 'size': 12, 'font': 'Serif', "
                    "'create': false, 'white': false, 'text': 'T'}")
            << label("a", 3, 4, 12, "Serif", "T", false, false);
        // An absent key leaves -1 for position and size, and true for create and white.
        QTest::newRow("no position")
            << json("{'id': 'a', 'text': 'T'}") << label("a", -1, -1, -1, "", "T", true, true);
        // Each coordinate falls back on its own: x becomes 10 while y stays -1.
        QTest::newRow("position with only x")
            << json("{'position': {'x': 10}}") << label("", 10, -1, -1, "", "", true, true);
        QTest::newRow("position not an object") << json("{'position': 7}") << defaults;
        // A key of the wrong type isn't treated as absent: create turns false here, though a
        // missing create means true.
        QTest::newRow("create as a string")
            << json("{'create': 'no'}") << label("", -1, -1, -1, "", "", false, true);
        QTest::newRow("white as a number")
            << json("{'white': 1}") << label("", -1, -1, -1, "", "", true, false);
        // The string is not parsed: the size is 0, neither 12 nor the -1 of a missing key.
        QTest::newRow("size as a string")
            << json("{'size': '12'}") << label("", -1, -1, 0, "", "", true, true);
        QTest::newRow("text as a number")
            << json("{'id': 'a', 'text': 5}") << label("a", -1, -1, -1, "", "", true, true);
        // The element still takes a place in the list, as a default label, so the labels after it
        // keep their positions.
        QTest::newRow("element not an object") << QByteArray("42") << defaults;
        // The first line break is two raw bytes inside the JSON string, the second an escaped \n.
        // Both must arrive unchanged, with the CR kept.
        QTest::newRow("literal CR LF kept in text")
            << QByteArray("{\"text\": \"one\r\ntwo\\n\"}")
            << label("", -1, -1, -1, "", "one\r\ntwo\n", true, true);
        QTest::newRow("UTF-8 text")
            << QByteArray("{\"text\": \"gr\xc3\xbc\xc3\x9f\"}")
            << label("", -1, -1, -1, "", QString::fromUtf8("grüß"), true, true);
    }

    void readsLabel()
    {
        QFETCH(QByteArray, object);
        QFETCH(LabelSetting, expected);
        const GuiSettings settings =
            read_settings(write_file("{\"labels\": [" + object + "], \"circles\": []}"));
        // Checked before first(), which must not be called on an empty list.
        QCOMPARE(settings.labels.size(), 1);
        compare_label(settings.labels.first(), expected);
    }

    void readsCircle_data()
    {
        // Unlike a label's, a circle's missing numbers read as 0, and a missing or unknown color
        // gives an invalid QColor.
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<CircleSetting>("expected");

        // The JSON color puts alpha first (60, then FF 40 40), while the QColor constructor takes
        // it last.
        QTest::newRow("all keys") << json("{'name': 'c', 'center': {'x': 370, 'y': 233}, 'radius': "
                                          "25, 'pen_width': 20, 'color': '#60FF4040'}")
                                  << circle("c", 370, 233, 25, 20, QColor(0xFF, 0x40, 0x40, 0x60));
        QTest::newRow("no color") << json("{'name': 'c', 'radius': 5}")
                                  << circle("c", 0, 0, 5, 0, QColor());
        QTest::newRow("unknown color name")
            << json("{'color': 'nocolour'}") << circle("", 0, 0, 0, 0, QColor());
        QTest::newRow("named color")
            << json("{'color': 'red'}") << circle("", 0, 0, 0, 0, QColor(Qt::red));
        QTest::newRow("no center")
            << json("{'radius': 3, 'pen_width': 1}") << circle("", 0, 0, 3, 1, QColor());
        QTest::newRow("element not an object") << QByteArray("[]") << CircleSetting();
    }

    void readsCircle()
    {
        QFETCH(QByteArray, object);
        QFETCH(CircleSetting, expected);
        // The document has no "labels" key: the circles must be read without it.
        const GuiSettings settings = read_settings(write_file("{\"circles\": [" + object + "]}"));
        QCOMPARE(settings.circles.size(), 1);
        const CircleSetting& actual = settings.circles.first();
        QCOMPARE(actual.name, expected.name);
        QCOMPARE(actual.x, expected.x);
        QCOMPARE(actual.y, expected.y);
        QCOMPARE(actual.radius, expected.radius);
        QCOMPARE(actual.pen_width, expected.pen_width);
        // An invalid QColor still has the RGB value of black, so validity is compared by itself,
        // and the color, with its alpha, only when one is expected.
        QCOMPARE(actual.color.isValid(), expected.color.isValid());
        if (expected.color.isValid())
            QCOMPARE(actual.color.rgba(), expected.color.rgba());
    }

    void readsFile_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("label_ids");
        QTest::addColumn<int>("circle_count");
        // Built by length, since a NUL inside a string literal would end the text given to json().
        const QByteArray nul(1, '\0');

        // Ids keep the file's order, b before a; empty objects count as circles, and the unknown
        // key is passed over.
        QTest::newRow("labels and circles in file order")
            << json("{'circles': [{}, {}], 'other': 1, 'labels': [{'id': 'b'}, {'id': 'a'}]}")
            << QStringList{"b", "a"} << 2;
        // Whatever follows the NUL is ignored, so only "a" is found, although the second document
        // is well formed too.
        QTest::newRow("NUL ends the file")
            << json("{'labels': [{'id': 'a'}]}") + nul + json("{'labels': [{'id': 'b'}]}")
            << QStringList{"a"} << 0;
        // Cut at the NUL, the text lacks its closing brace, so it is invalid JSON and even the
        // complete label "a" is lost.
        QTest::newRow("NUL inside the document")
            << json("{'labels': [{'id': 'a'}]") + nul + "}" << QStringList{} << 0;
        QTest::newRow("invalid JSON") << json("{'labels': [{'id': 'a'},") << QStringList{} << 0;
        QTest::newRow("empty file") << QByteArray() << QStringList{} << 0;
        QTest::newRow("top level array")
            << json("[{'labels': [{'id': 'a'}]}]") << QStringList{} << 0;
        QTest::newRow("arrays of another type")
            << json("{'labels': {'id': 'a'}, 'circles': 'x'}") << QStringList{} << 0;
    }

    void readsFile()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, label_ids);
        QFETCH(int, circle_count);
        LogCapture log;
        const GuiSettings settings = read_settings(write_file(contents));
        // valid is true for every row, even for broken JSON or an empty file: it says that the
        // file was read, not that its contents made sense.
        QVERIFY(settings.valid);
        QStringList ids;
        for (const LabelSetting& setting : settings.labels)
            ids << setting.id;
        QCOMPARE(ids, label_ids);
        QCOMPARE(settings.circles.size(), circle_count);
        // Bad contents are accepted silently: no row may log a line.
        QCOMPARE(log.lines(), QStringList());
    }

    void defaultSettingsAreInvalid() { QVERIFY(!GuiSettings().valid); }

    void missingFileRaises()
    {
        const QString path = dir.filePath(QStringLiteral("absent.json"));
        try {
            read_settings(path);
            // Reached only when nothing was thrown; it records the failure and returns.
            QFAIL("no exception");
        } catch (const std::runtime_error& error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("Couldn't open file: ") + path);
        }
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index"); // of the label found, -1 for none
        QTest::addColumn<QStringList>("log");

        QTest::newRow("first of two with the same id") << "dup"
                                                       << "first" << 0 << QStringList{};
        // The text is empty, as for a label found without text; only the log line tells the two
        // cases apart.
        QTest::newRow("case-sensitive id")
            << "DUP"
            << "" << -1 << QStringList{"No matching label with id \"DUP\" found"};
        QTest::newRow("unknown id")
            << "xyz"
            << "" << -1 << QStringList{"No matching label with id \"xyz\" found"};
        // The 3 in the fixture becomes a default label with an empty id at index 1, so looking up
        // "" finds it and logs nothing.
        QTest::newRow("empty id of an element that is not an object") << ""
                                                                      << "" << 1 << QStringList{};
    }

    void lookup()
    {
        QFETCH(QString, id);
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(QStringList, log);
        const GuiSettings settings = read_settings(write_file(json(
            "{'labels': [{'id': 'dup', 'text': 'first'}, 3, {'id': 'dup', 'text': 'second'}]}")));
        // Starts after the reading, so that it holds only what the lookup logs.
        LogCapture capture;
        QCOMPARE(settings.label_text(id), text);
        // Compared before find_label runs, so these lines come from label_text alone.
        QCOMPARE(capture.lines(), log);
        // The address of the element in the list, not a copy: it tells the two "dup" labels apart
        // and shows that the first one wins.
        const LabelSetting* expected = index < 0 ? nullptr : &settings.labels.at(index);
        QCOMPARE(settings.find_label(id), expected);
    }

    void embeddedFile()
    {
        const GuiSettings settings = read_settings(embedded_path);
        QVERIFY(settings.valid);
        QStringList ids;
        for (const LabelSetting& setting : settings.labels)
            ids << setting.id;
        // Pins the embedded file's ids and their order. The parentheses keep the commas in the
        // braces from splitting the macro's arguments.
        QCOMPARE(ids, (QStringList{"2", "4", "5", "7a", "7b", "9", "8b2", "status_noDev",
                                   "status_devConn", "status_devRev", "status_devRevUnknown",
                                   "app_name", "sim_mode", "debug_mode"}));
        QCOMPARE(settings.circles.size(), 1);
        const CircleSetting& ring = settings.circles.first();
        QCOMPARE(ring.name, QStringLiteral("Settings-button"));
        QCOMPARE(QPoint(ring.x, ring.y), QPoint(370, 233));
        QCOMPARE(ring.radius, 25);
        QCOMPARE(ring.pen_width, 25);
        QCOMPARE(ring.color.name(QColor::HexArgb), QStringLiteral("#60ff4040"));
        // The text comes back raw, with its markup, its CR LF and %1 not filled in.
        QCOMPARE(settings.label_text(QStringLiteral("status_devConn")),
                 QStringLiteral("<span style=\"color:#000000; font-size:9pt\">\r\n"
                                "Connected to a %1.</span>"));
        // find_label's result is used without a null check: the comparison of ids above has
        // already ended the test if "8b2" or "7b" is absent.
        compare_label(*settings.find_label(QStringLiteral("8b2")),
                      label("8b2", -1, -1, -1, "", "4. Click here to start upgrade", false, true));
        compare_label(*settings.find_label(QStringLiteral("7b")),
                      label("7b", 37, 380, -1, "",
                            "2. Press \"Settings\" while\n    connecting power cable", true, true));
    }

    void debugForms_data()
    {
        // A QVariant column lets circles and labels share one table; debugForms picks the type
        // again for each row.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("line");

        QTest::newRow("circle") << QVariant::fromValue(circle("Ring", 370, -233, 25, 4,
                                                              QColor(0xFF, 0x40, 0x40, 0x60)))
                                << "Circle 'Ring': (370,-233), r=25, w=4, color=#60ff4040";
        // The braces name only departures from the defaults, so they are empty for a label that is
        // white and created.
        QTest::newRow("label white, created")
            << QVariant::fromValue(label("a", 1, 2, 12, "Serif", "x %1", true, true))
            << "Label 'a': (1,2) {} font='Serif':12: 'x %1'";
        QTest::newRow("label not white, created")
            << QVariant::fromValue(label("a", 1, 2, -1, "", "t", true, false))
            << "Label 'a': (1,2) {not-white} font='':-1: 't'";
        QTest::newRow("label white, not created")
            << QVariant::fromValue(label("a", -1, -1, -1, "", "t", false, true))
            << "Label 'a': (-1,-1) {no-create} font='':-1: 't'";
        // Both words appear, separated by a space, and the quotes in the text are printed without
        // escapes.
        QTest::newRow("label neither white nor created")
            << QVariant::fromValue(label("a", 1, 2, -1, "", "\"q\"", false, false))
            << "Label 'a': (1,2) {not-white no-create} font='':-1: '\"q\"'";
    }

    void debugForms()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, line);
        LogCapture log;
        if (value.canConvert<CircleSetting>())
            qDebug() << value.value<CircleSetting>();
        else
            qDebug() << value.value<LabelSetting>();
        // The qDebug() temporary hands over its message at the end of its statement, so the line
        // is complete by now.
        QCOMPARE(log.lines(), QStringList{line});
    }

    void settingsDebugForm_data()
    {
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");

        // Circles are printed before labels, each on a tabbed line that ends in a newline.
        QTest::newRow("valid") << true
                               << "GUI settings:\n"
                                  "\tCircle 'c': (1,2), r=3, w=4, color=#ff000000\n"
                                  "\tLabel 'a': (-1,-1) {} font='':-1: 'A'\n"
                                  "\tLabel 'b': (-1,-1) {} font='':-1: 'B'\n";
        QTest::newRow("invalid") << false << "GUI settings:\n\tInvalid\n";
    }

    void settingsDebugForm()
    {
        QFETCH(bool, valid);
        QFETCH(QString, text);
        // Both rows fill in the same circle and labels, so the invalid row shows that the contents
        // are left out when valid is false.
        GuiSettings settings;
        settings.valid = valid;
        settings.circles << circle("c", 1, 2, 3, 4, QColor(Qt::black));
        settings.labels << label("a", -1, -1, -1, "", "A", true, true)
                        << label("b", -1, -1, -1, "", "B", true, true);
        LogCapture log;
        qDebug() << settings;
        // The form arrives as one message, so the capture holds a single entry with the newlines
        // inside it.
        QCOMPARE(log.lines(), QStringList{text});
    }
};

// Runs on a QCoreApplication, so no display is needed; QColor works without a GUI application.
QTEST_GUILESS_MAIN(GuiSettingsTest)
#include "gui_settings_test.moc"
