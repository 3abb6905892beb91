// The program started on a German desktop (LANG=de_DE.UTF-8): the window speaks German, the log
// stays English. The helper tool cannot run here, so that a text of the program's own is on the
// status line and in the log as well.
#include "tests/support/log_capture.h"
#include "tests/support/program_test_main.h"

#include "app/startup.h"
#include "base/status_texts.h"
#include "dfu/command_table.h"
#include "ui/install_button.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTextDocumentFragment>
#include <QtTest>

namespace {

const QString missing_tool = QStringLiteral("no-such-dfu-util");
QStringList startup_lines;

QString plain(const QString& rich)
{
    return QTextDocumentFragment::fromHtml(rich).toPlainText().simplified();
}

// The system's own words for a program that is not there.
QString start_error()
{
    QProcess probe;
    probe.start(tool_directory + "/" + missing_tool, QStringList());
    probe.waitForStarted(-1);
    return probe.errorString();
}

} // namespace

class GermanStartTest : public QObject
{
    Q_OBJECT

private slots:
    void windowSpeaksGerman_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");

        QTest::newRow("heading") << "Firmware upgrade"
                                 << "Firmware-Update";
        QTest::newRow("first step") << "1. Disconnect power cable"
                                    << "1. Stromkabel abziehen";
        QTest::newRow("install button") << "4. Click here to start upgrade"
                                        << "4. Zum Starten hier klicken";
    }

    void windowSpeaksGerman()
    {
        QFETCH(QString, english);
        QFETCH(QString, german);
        QStringList shown{main_window->install_button->text()};
        for (QLabel* label : main_window->findChildren<QLabel*>())
            shown << plain(label->text());
        QVERIFY2(shown.filter(german).size() == 1, qPrintable(shown.join(" | ")));
        QVERIFY(shown.filter(english).isEmpty());
    }

    void problemShownInGermanLoggedInEnglish()
    {
        const QString reason = start_error();
        QCOMPARE(plain(main_window->status_label->text()),
                 "Das Hilfsprogramm dfu-util kann nicht laufen, daher kann kein Gerät "
                 "aktualisiert werden. Grund: " +
                     reason);
        QCOMPARE(startup_lines.filter("dfu-util cannot run"),
                 QStringList{"The helper program dfu-util cannot run, so no unit can be "
                             "upgraded. Reason: " +
                             reason});
        QCOMPARE(startup_lines.filter("Hilfsprogramm"), QStringList());
    }

    // The window's lines that quote a settings text quote the file's English.
    void settingsTextLoggedInEnglish()
    {
        const QStringList width_lines = startup_lines.filter("Overriding width to");
        QCOMPARE(width_lines.size(), 1);
        QVERIFY2(width_lines.first().contains("Firmware version:"),
                 qPrintable(width_lines.first()));
    }
};

int main(int argc, char* argv[])
{
    LogCapture startup_log;
    ProgramTestHooks hooks;
    hooks.beforeStartUp = [] {
        for (int command : {cmd_version, cmd_list})
            command_table[command].program = missing_tool;
        return true;
    };
    hooks.afterStartUp = [&startup_log] {
        // The flow starts inside the event loop and shows the problem in its first state.
        const bool shown = QTest::qWaitFor(
            [] { return main_window->status_label->text().contains("dfu-util"); }, 30000);
        startup_lines = startup_log.lines();
        return shown;
    };
    return program_test_main<GermanStartTest>(argc, argv, {}, hooks);
}

#include "german_start_test.moc"
