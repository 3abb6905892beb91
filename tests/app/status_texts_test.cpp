// The program's status texts in another language: the screen gets the translation, the log
// the English original of exactly that text, arguments included.

#include "app/language.h"
#include "base/status_texts.h"
#include "resources/resource_registration.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>
#include <QtTest>

#include <functional>

using MakeText = std::function<StatusText()>;
// Each data row carries a function that makes a text, not a finished text, because the language is
// chosen when the text is made. The test functions call it with no translator installed, with the
// German one, or once each way, and then compare the translated and English fields of the result.
// The translator is a member loaded once in initTestCase and shared by the tests. It is installed
// only around the one call that needs it, so a row always starts in English.
Q_DECLARE_METATYPE(MakeText)

class StatusTextsTest : public QObject
{
    Q_OBJECT

    QTranslator german;

private slots:
    // Qt Test runs this once before the rows, and a failure here skips them all: without the
    // German catalogue the comparisons would mean nothing.
    void initTestCase()
    {
        // The resources are registered only if the catalogue cannot be found yet, so a build that
        // already has them linked in and registered does not do it twice.
        if (!QFile::exists(QStringLiteral(":/translations/vfu_de.qm")))
            register_resources();
        QVERIFY(load_translation(german, {"de"}));
    }

    void englishForTheLog_data()
    {
        QTest::addColumn<MakeText>("make");
        // A function without arguments converts to MakeText directly; the rows with arguments wrap
        // the call in a lambda, which delays it until the test has set the language.
        QTest::newRow("no arguments") << MakeText(StatusTexts::several_units);
        QTest::newRow("platform's own text") << MakeText(StatusTexts::no_permission);
        QTest::newRow("one argument")
            << MakeText([] { return StatusTexts::verification_failed("2.10"); });
        QTest::newRow("two arguments")
            << MakeText([] { return StatusTexts::other_product("K-10", "Z4 Glint"); });
        // The path itself contains "%2". Filling the places one after the other with
        // QString::arg() would put the second argument into the path, giving "/tmp/Not a
        // directory".
        QTest::newRow("argument holding a placeholder")
            << MakeText([] { return StatusTexts::no_work_dir("/tmp/%2", "Not a directory"); });
        QTest::newRow("through the problem") << MakeText(
            [] { return StatusTexts::problem(UnitProblem::tool_failed, "execve: No such file"); });
    }

    void englishForTheLog()
    {
        QFETCH(MakeText, make);
        const StatusText english = make();
        // With no translator both fields must agree; this English text is then the reference for
        // the translated run.
        QCOMPARE(english.shown, english.english);
        QCoreApplication::installTranslator(&german);
        const StatusText translated = make();
        // Removed before the checks, since a failed check returns at once and would leave German
        // installed for the rows that follow.
        QCoreApplication::removeTranslator(&german);

        // Guards the next check: a text missing from the catalogue would stay English and pass
        // that one without proving anything.
        QVERIFY2(translated.shown != english.english, qPrintable(translated.shown));
        QCOMPARE(translated.english, english.english);
    }

    // vfu reports the reason and the fix apart, and the records keep the English reason.
    void reasonAndFix_data()
    {
        QTest::addColumn<MakeText>("make");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("fix");

        QTest::newRow("no arguments")
            << MakeText(StatusTexts::several_units) << "More than one unit is connected."
            << "Connect only the unit that you want to upgrade.";
        QTest::newRow("argument in the reason")
            << MakeText([] { return StatusTexts::verification_failed("2.10"); })
            << "Verification failed: the unit does not hold firmware version 2.10."
            << "Click the upgrade button to write the firmware again.";
        QTest::newRow("arguments in both lines")
            << MakeText([] { return StatusTexts::other_product("K-10", "Z4 Glint"); })
            << "Connected to a K-10."
            << "This tool upgrades only the Z4 Glint.";
        // Only the first line is the reason. The break inside the argument falls in the second
        // part, where it becomes a space, so the fix stays on one line.
        QTest::newRow("argument holding a line break")
            << MakeText([] { return StatusTexts::tool_cannot_run("execve failed\nNo such file"); })
            << "The helper program dfu-util cannot run, so no unit can be upgraded."
            << "Reason: execve failed No such file";
        QTest::newRow("one line only")
            << MakeText(StatusTexts::download_continues)
            << "The firmware is still being written. Do not disconnect the unit."
            << "";
        // No problem gives an empty reason and an empty fix, not a placeholder text.
        QTest::newRow("no problem")
            << MakeText([] { return StatusTexts::problem(UnitProblem::none, QString()); }) << ""
            << "";
        // The first break parts reason from fix and later ones turn into spaces: "Gone." is the
        // reason, the other two lines make one fix.
        QTest::newRow("untranslated, three lines")
            << MakeText([] { return StatusTexts::untranslated("Gone.\nReconnect it.\nOr call."); })
            << "Gone."
            << "Reconnect it. Or call.";
        // Lines added by with_lines() land in the fix, after the text's own second line, and leave
        // the reason as it was.
        QTest::newRow("lines of detail after the text")
            << MakeText([] {
                   return StatusTexts::with_lines(
                       StatusTexts::damaged_files(),
                       {"firmware.bin: wrong digest", "firmware.dfu: missing"});
               })
            << "The program's files are damaged, so no unit can be upgraded."
            << "Reinstall the program. firmware.bin: wrong digest firmware.dfu: missing";
    }

    void reasonAndFix()
    {
        QFETCH(MakeText, make);
        QFETCH(QString, reason);
        QFETCH(QString, fix);
        const StatusText text = make();
        QCOMPARE(text.shown_reason, reason);
        QCOMPARE(text.shown_fix, fix);
        // No translator is installed here, so the English reason equals the shown one; the
        // translated rows check them apart.
        QCOMPARE(text.english_reason, reason);
    }

    // Here the English reason needs a column of its own, as it must stay English while the shown
    // reason and fix turn German.
    void reasonAndFixTranslated_data()
    {
        QTest::addColumn<MakeText>("make");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("fix");
        QTest::addColumn<QString>("english_reason");

        QTest::newRow("no arguments")
            << MakeText(StatusTexts::several_units) << "Es ist mehr als ein Gerät verbunden."
            << "Verbinden Sie nur das Gerät, das Sie aktualisieren möchten."
            << "More than one unit is connected.";
        QTest::newRow("argument in the reason")
            << MakeText([] { return StatusTexts::verification_failed("2.10"); })
            << "Prüfung fehlgeschlagen: Das Gerät hat nicht die Firmwareversion 2.10."
            << "Klicken Sie auf die Update-Schaltfläche, um die Firmware erneut zu schreiben."
            << "Verification failed: the unit does not hold firmware version 2.10.";
    }

    void reasonAndFixTranslated()
    {
        QFETCH(MakeText, make);
        QFETCH(QString, reason);
        QFETCH(QString, fix);
        QFETCH(QString, english_reason);
        QCoreApplication::installTranslator(&german);
        const StatusText text = make();
        QCoreApplication::removeTranslator(&german);

        QCOMPARE(text.shown_reason, reason);
        QCOMPARE(text.shown_fix, fix);
        QCOMPARE(text.english_reason, english_reason);
    }
};

// Makes a QCoreApplication without a GUI, which installing a translator needs.
QTEST_GUILESS_MAIN(StatusTextsTest)
#include "status_texts_test.moc"
