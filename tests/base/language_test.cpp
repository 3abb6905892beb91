// Which translation the program loads for the user's list of languages, and Qt's own for it.

#include "base/language.h"
#include "resources/resource_registration.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>
#include <QtTest>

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

        QTranslator translator;
        QCOMPARE(load_translation(translator, languages), !expected.isEmpty());
        QCOMPARE(translator.language(), expected);
        // A loaded translation has the texts, not only the right name.
        const QString upgrading = translator.translate("ProgressBar", "Upgrading firmware");
        QCOMPARE(upgrading.isEmpty(), expected.isEmpty());
    }

    // Qt's own texts for the language of a loaded translation: those of its message boxes'
    // buttons and of its file dialog's save button.
    void qtTranslation_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("cancel"); // empty: no translation
        QTest::addColumn<QString>("save");

        QTest::newRow("German") << "de"
                                << "Abbrechen"
                                << "S&peichern";
        QTest::newRow("French") << "fr"
                                << "Annuler"
                                << "&Enregistrer";
        QTest::newRow("Swiss German as German") << "de_CH"
                                                << "Abbrechen"
                                                << "S&peichern";
        // Qt has an Italian translation, but the program speaks no Italian, so carries none.
        QTest::newRow("language not carried") << "it"
                                              << ""
                                              << "";
        QTest::newRow("no language") << ""
                                     << ""
                                     << "";
    }

    void qtTranslation()
    {
        QFETCH(QString, language);
        QFETCH(QString, cancel);
        QFETCH(QString, save);

        QTranslator translator;
        QCOMPARE(load_qt_translation(translator, language), !cancel.isEmpty());
        QCOMPARE(translator.translate("QPlatformTheme", "Cancel"), cancel);
        QCOMPARE(translator.translate("QFileDialog", "&Save"), save);
    }

    // The language that the program's translation names is one that Qt's is carried for.
    void qtTranslationForEveryProgramTranslation_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("German") << "de";
        QTest::newRow("French") << "fr";
    }

    void qtTranslationForEveryProgramTranslation()
    {
        QFETCH(QString, language);
        QTranslator program;
        QVERIFY(load_translation(program, {language}));
        QTranslator qt;
        QVERIFY2(load_qt_translation(qt, program.language()), qPrintable(program.language()));
    }
};

QTEST_GUILESS_MAIN(LanguageTest)
#include "language_test.moc"
