// Which translation the program loads for the user's list of languages.

#include "app/language.h"
#include "resources/resource_registration.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>
#include <QtTest>

// Table-driven check of load_translation: each row of chooses_data gives a language list in order
// of preference and the code of the translation that must end up in the translator. The
// translations are read from compiled-in resources, so initTestCase has to make these available
// before the first row runs.
class LanguageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QFile::exists(QStringLiteral(":/translations/vfu_de.qm")))
            register_resources();
    }

    void chooses_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("expected"); // empty: no translation, English

        QTest::newRow("German") << QStringList{"de-DE"} << "de";
        QTest::newRow("language without country") << QStringList{"de"} << "de";
        QTest::newRow("Swiss German") << QStringList{"de-CH"} << "de";
        QTest::newRow("Canadian French") << QStringList{"fr-CA"} << "fr";
        QTest::newRow("first match wins") << QStringList{"fr-BE", "de-DE"} << "fr";
        QTest::newRow("unspoken language skipped") << QStringList{"es-ES", "fr-FR"} << "fr";
        // English ends the search although it has no translation to load; skipping it like Spanish
        // above would give this user German.
        QTest::newRow("English before German") << QStringList{"en-US", "de-DE"} << "";
        QTest::newRow("British English") << QStringList{"en-GB"} << "";
        QTest::newRow("only unspoken languages") << QStringList{"ja-JP", "it"} << "";
        QTest::newRow("C locale") << QStringList{"C"} << "";
        QTest::newRow("no languages") << QStringList{} << "";
    }

    void chooses()
    {
        QFETCH(QStringList, languages);
        QFETCH(QString, expected);

        // A fresh translator for each row, so that an English row cannot see what an earlier row
        // loaded.
        QTranslator translator;
        QCOMPARE(load_translation(translator, languages), !expected.isEmpty());
        QCOMPARE(translator.language(), expected);
        // A loaded translation has the texts, not only the right name.
        const QString upgrading = translator.translate("ProgressBar", "Upgrading firmware");
        // translate() returns an empty string for a text it does not find, so "de" and "fr" rows
        // need a text and English rows none.
        QCOMPARE(upgrading.isEmpty(), expected.isEmpty());
    }
};

QTEST_GUILESS_MAIN(LanguageTest)
#include "language_test.moc"
