// The settings file's texts in the user's language: which pieces are looked up, that the
// markup around them stays, and that every piece of the shipped file is known to the
// translators' list.

#include "resources/resource_registration.h"
#include "tests/support/log_capture.h"
#include "ui/gui_settings.h"
#include "ui/settings_texts.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTranslator>
#include <QtTest>

namespace {

// Translates a few pieces of the settings' context, nothing else.
class FakeTranslator : public QTranslator
{
public:
    // Keyed by the exact source piece, inner line breaks and indents included.
    QHash<QString, QString> pieces;

    // No translation file is loaded, so the base class would call this translator empty. Answering
    // false makes installTranslator() treat it as one that has content.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* = nullptr,
                      int = -1) const override
    {
        // A null string means "not known here", so lookups in other contexts go on as if this
        // translator were not installed.
        if (QLatin1String(context) != QLatin1String("SettingsTexts"))
            return QString();
        // A piece missing from the hash also gives a null string, and the lookup then falls back
        // to the source text. The "Debug mode" row relies on this.
        return pieces.value(QString::fromUtf8(source));
    }
};

} // namespace

class SettingsTextsTest : public QObject
{
    Q_OBJECT

    FakeTranslator translator;

private slots:
    void initTestCase()
    {
        if (!QFile::exists(QStringLiteral(":resources/settings_GUI.json")))
            register_resources();
        translator.pieces = {
            {"Simulator mode", "Simulatormodus"},
            {"Connected to a %1.", "Verbunden mit einem %1."},
            {"Firmware upgrade", "Firmware-Update"},
            {"Firmware version:", "Version:"},
            {"2. Press \"Settings\" while\n    connecting power cable",
             "2. „Settings“ halten und\n    Strom anschließen"},
        };
        QCoreApplication::installTranslator(&translator);
    }

    // The application keeps only a pointer to the translator, so it is taken out before this test
    // object and its member go away.
    void cleanupTestCase() { QCoreApplication::removeTranslator(&translator); }

    void translates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain text") << "Simulator mode"
                                    << "Simulatormodus";
        // The line break and the four blanks are part of the key: the two lines are looked up as
        // one piece, not line by line.
        QTest::newRow("inner line break and indent")
            << "2. Press \"Settings\" while\n    connecting power cable"
            << "2. „Settings“ halten und\n    Strom anschließen";
        // The hash holds "Simulator mode" without white space, so this row passes only if the
        // piece is trimmed for the lookup and put back between its original margins.
        QTest::newRow("white space around the words kept") << " \r\nSimulator mode\n "
                                                           << " \r\nSimulatormodus\n ";
        QTest::newRow("tags and line ends kept")
            << "<span style=\"color:#000000; font-size:9pt\">\r\nConnected to a %1.</span>"
            << "<span style=\"color:#000000; font-size:9pt\">\r\nVerbunden mit einem %1.</span>";
        QTest::newRow("placeholder piece untouched") << "<b>Firmware upgrade</b>\n<br>\r\n<b>%1</b>"
                                                     << "<b>Firmware-Update</b>\n<br>\r\n<b>%1</b>";
        // 17 characters become 8 and then 16 become 15, so a position taken from the source text
        // would be wrong for the second piece once the first is replaced.
        QTest::newRow("shorter then longer piece")
            << "<i>Firmware version:</i> <b>Firmware upgrade</b>!"
            << "<i>Version:</i> <b>Firmware-Update</b>!";
        QTest::newRow("piece without translation stays") << "<b>Debug mode</b> Simulator mode"
                                                         << "<b>Debug mode</b> Simulatormodus";
        // The same words stand in the tag and in the text. A plain search and replace over the
        // whole string would change both.
        QTest::newRow("words in a tag's attribute untouched")
            << "<span title=\"Simulator mode\">Simulator mode</span>"
            << "<span title=\"Simulator mode\">Simulatormodus</span>";
        QTest::newRow("empty") << ""
                               << "";
    }

    void translates()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(translate_settings_text(text), expected);
    }

    // A text of the shipped file that the list lacks would reach no translator.
    void shippedPiecesAreListed_data()
    {
        QTest::addColumn<QString>("text");
        LogCapture quiet;
        const GuiSettings settings = read_settings(QStringLiteral(":resources/settings_GUI.json"));
        // Labels without a text get no row, because shippedPiecesAreListed() demands at least one
        // piece from each text it is given.
        for (const LabelSetting& label : settings.labels) {
            if (!label.text.isEmpty())
                QTest::newRow(qPrintable(label.id)) << label.text;
        }
    }

    void shippedPiecesAreListed()
    {
        QFETCH(QString, text);
        const QStringList listed = shipped_settings_texts();
        const QStringList pieces = settings_text_pieces(text);
        // Without this check a text that yields no pieces would pass, since the loop below would
        // have nothing to compare.
        QVERIFY(!pieces.isEmpty());
        for (const QString& piece : pieces)
            QVERIFY2(listed.contains(piece), qPrintable("not listed: " + piece));
    }
};

// A QCoreApplication is enough here: it holds the installed translator, and nothing in this test
// needs a screen.
QTEST_GUILESS_MAIN(SettingsTextsTest)
#include "settings_texts_test.moc"
