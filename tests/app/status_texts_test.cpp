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
Q_DECLARE_METATYPE(MakeText)

class StatusTextsTest : public QObject
{
    Q_OBJECT

    QTranslator german;

private slots:
    void initTestCase()
    {
        if (!QFile::exists(QStringLiteral(":/translations/vfu_de.qm")))
            register_resources();
        QVERIFY(load_translation(german, {"de"}));
    }

    void englishForTheLog_data()
    {
        QTest::addColumn<MakeText>("make");
        QTest::newRow("no arguments") << MakeText(StatusTexts::several_units);
        QTest::newRow("platform's own text") << MakeText(StatusTexts::no_permission);
        QTest::newRow("one argument")
            << MakeText([] { return StatusTexts::verification_failed("2.10"); });
        QTest::newRow("two arguments")
            << MakeText([] { return StatusTexts::other_product("K-10", "Z4 Glint"); });
        QTest::newRow("argument holding a placeholder")
            << MakeText([] { return StatusTexts::no_work_dir("/tmp/%2", "Not a directory"); });
        QTest::newRow("through the problem") << MakeText(
            [] { return StatusTexts::problem(UnitProblem::tool_failed, "execve: No such file"); });
    }

    void englishForTheLog()
    {
        QFETCH(MakeText, make);
        const StatusText english = make();
        QCOMPARE(english.shown, english.english);
        QCoreApplication::installTranslator(&german);
        const StatusText translated = make();
        QCoreApplication::removeTranslator(&german);

        QVERIFY2(translated.shown != english.english, qPrintable(translated.shown));
        QCOMPARE(translated.english, english.english);
    }
};

QTEST_GUILESS_MAIN(StatusTextsTest)
#include "status_texts_test.moc"
