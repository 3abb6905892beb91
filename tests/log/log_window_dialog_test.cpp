/*
 * Runs the log dialog as a user would and checks what ends up in its text view, on standard error
 * and in a saved file. Messages go in through outputMessage() with a hand-built context, and the
 * tests then click the dialog's own buttons or send it keys. A scripted subclass answers the file
 * question, and a timer-driven helper dismisses the error box, so no test waits for a person.
 * Standard error is captured while messages are issued, either to compare it or to keep it out of
 * the test output.
 */
#include "log/log_window_dialog.h"
#include "tests/log/stderr_capture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

namespace {

// The dialog with the file question answered by the test.
class ScriptedDialog : public LogWindowDialog
{
public:
    // Null until a test sets it, which is the same answer the "cancelled" row gives.
    QString answer;
    QStringList asked; // caption, proposed name, filters of the last question

protected:
    // Overrides the dialog's virtual hook, so a click on the save button returns at once instead
    // of opening a file dialog. The arguments are recorded first, so a test can check both that
    // the question came and how it was worded.
    QString askSaveFileName(const QString& caption, const QString& proposed,
                            const QString& filters) override
    {
        asked = QStringList{caption, proposed, filters};
        return answer;
    }
};

// Closes the first modal message box that opens while it exists, noting what it showed.
class MessageBoxCloser : public QObject
{
public:
    // Must be constructed before the click that opens the box: a modal box runs its own event loop
    // inside that click, and this timer fires there. With this object as the timer's context, a
    // poll still pending when it is destroyed is dropped.
    MessageBoxCloser()
    {
        QTimer::singleShot(0, this, [this] { poll(); });
    }

    // Stays false when no box came up; the fields below then keep their defaults.
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;

private:
    void poll()
    {
        // The cast also gives null for a modal widget of another kind, so polling goes on every 10
        // ms until a message box is active. After one box has been handled no new timer is set, so
        // a second box would stay open.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, this, [this] { poll(); });
            return;
        }
        // Everything is copied before the click, because the click ends the box and it may be gone
        // afterwards. The box must have an Ok button, as button() returns null for one that is
        // absent.
        seen = true;
        title = box->windowTitle();
        text = box->text();
        buttons = box->standardButtons();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    }
};

// A null array becomes a null pointer and an empty one an empty string, which the log prints
// differently: "(null)" against nothing. The context keeps the raw pointers without copying the
// text, so both arrays must outlive its use.
QMessageLogContext make_context(const QByteArray& file, int line, const QByteArray& function)
{
    return QMessageLogContext(file.isNull() ? nullptr : file.constData(), line,
                              function.isNull() ? nullptr : function.constData(), "default");
}

// The temporary arrays and context last until the end of the full expression, so they are valid
// throughout the outputMessage() call.
void show_message(LogWindowDialog& dialog, int type, const QString& text)
{
    dialog.outputMessage(QtMsgType(type), make_context(QByteArray(), 0, QByteArray()), text);
}

QByteArray read_all(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that was not created apart from one that is empty, which the "after
    // clear" row relies on.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

} // namespace

// Qt Test runs each slot once for every row that its partner with the "_data" suffix adds.
class LogWindowDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void output_formats_data();
    void output_formats();
    void keys_do_not_act_data();
    void keys_do_not_act();
    void hiding_keeps_text_data();
    void hiding_keeps_text();
    void save_writes_text_data();
    void save_writes_text();
    void save_failure_data();
    void save_failure();
};

void LogWindowDialogTest::output_formats_data()
{
    // The type is a plain int so that rows can hold values outside QtMsgType, such as 5 and 127.
    // The paragraph is what the window shows and errorLine what reaches standard error; they
    // differ by design: an info message has no prefix in the window but "Info: " on standard
    // error, and "CRITICAL" there is "Critical" here.
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<QByteArray>("errorLine");

    const QByteArray none;
    QTest::newRow("debug") << int(QtDebugMsg) << none << 0 << none << "abc"
                           << "Debug: abc" << QByteArray("Debug: abc ((null):0, (null))\n");
    QTest::newRow("warning") << int(QtWarningMsg) << none << 0 << none << "abc"
                             << "Warning: abc" << QByteArray("Warning: abc ((null):0, (null))\n");
    QTest::newRow("critical") << int(QtCriticalMsg) << none << 0 << none << "abc"
                              << "CRITICAL: abc"
                              << QByteArray("Critical: abc ((null):0, (null))\n");
    QTest::newRow("info") << int(QtInfoMsg) << none << 0 << none << "abc"
                          << "abc" << QByteArray("Info: abc ((null):0, (null))\n");
    QTest::newRow("with source location")
        << int(QtWarningMsg) << QByteArray("sm_a.cpp") << 42 << QByteArray("void SM_A::run()")
        << "abc"
        << "Warning: abc" << QByteArray("Warning: abc (sm_a.cpp:42, void SM_A::run())\n");
    QTest::newRow("empty file and function")
        << int(QtDebugMsg) << QByteArray("") << 7 << QByteArray("") << "abc"
        << "Debug: abc" << QByteArray("Debug: abc (:7, )\n");
    // Text passed through as a format string, or through a later arg() call, would lose or replace
    // these sequences.
    QTest::newRow("percent signs taken literally")
        << int(QtDebugMsg) << none << 0 << none << "100% %s %1 %u"
        << "Debug: 100% %s %1 %u" << QByteArray("Debug: 100% %s %1 %u ((null):0, (null))\n");
    QTest::newRow("quoted debug-stream item")
        << int(QtInfoMsg) << none << 0 << none << "Found: \"1-1.4\""
        << "Found: \"1-1.4\"" << QByteArray("Info: Found: \"1-1.4\" ((null):0, (null))\n");
    QTest::newRow("type 5 ignored") << 5 << none << 0 << none << "abc" << QString() << QByteArray();
    QTest::newRow("type 127 ignored")
        << 127 << none << 0 << none << "abc" << QString() << QByteArray();
}

void LogWindowDialogTest::output_formats()
{
    QFETCH(int, type);
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QByteArray, function);
    QFETCH(QString, text);
    QFETCH(QString, paragraph);
    QFETCH(QByteArray, errorLine);

    LogWindowDialog dialog;
    StderrCapture capture;
    dialog.outputMessage(QtMsgType(type), make_context(file, line, function), text);
    const QByteArray written = capture.finish();

    QCOMPARE(dialog.text_view->toPlainText(), paragraph);
    QCOMPARE(written, errorLine);
}

void LogWindowDialogTest::keys_do_not_act_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("escape") << int(Qt::Key_Escape);
    QTest::newRow("return") << int(Qt::Key_Return);
    QTest::newRow("enter") << int(Qt::Key_Enter);
}

void LogWindowDialogTest::keys_do_not_act()
{
    QFETCH(int, key);
    ScriptedDialog dialog;
    StderrCapture quiet;
    show_message(dialog, QtInfoMsg, "kept");
    quiet.finish();
    dialog.show();

    // By default a QDialog closes on Escape and presses its default button on Return or Enter. The
    // checks below cover each outcome: hidden, text cleared, or the save question asked.
    QTest::keyClick(&dialog, Qt::Key(key));

    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.text_view->toPlainText(), QString("kept"));
    QVERIFY(dialog.asked.isEmpty()); // no button was pressed by the key
}

void LogWindowDialogTest::hiding_keeps_text_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::newRow("hide log button") << true;
    QTest::newRow("window closed") << false;
}

void LogWindowDialogTest::hiding_keeps_text()
{
    QFETCH(bool, byButton);
    LogWindowDialog dialog;
    StderrCapture quiet;
    show_message(dialog, QtDebugMsg, "one");
    show_message(dialog, QtInfoMsg, "two");
    dialog.show();

    if (byButton)
        dialog.hide_button->click();
    else
        QVERIFY(dialog.close());
    quiet.finish();

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.text_view->toPlainText(), QString("Debug: one\ntwo"));
    // Showing the dialog again must not reset the text either.
    dialog.show();
    QCOMPARE(dialog.text_view->toPlainText(), QString("Debug: one\ntwo"));
}

void LogWindowDialogTest::save_writes_text_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("clearFirst");
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<QByteArray>("expected");

    // Types and texts are parallel lists, one pair per message. A null existing array means that
    // no file is there beforehand. The expected bytes have no line break after the last message.
    QTest::newRow("one line per message")
        << QList<int>{QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg}
        << QStringList{"a", "b", "c", "d"} << false << QByteArray()
        << QByteArray("Debug: a\nb\nWarning: c\nCRITICAL: d");
    QTest::newRow("line breaks inside a message")
        << QList<int>{QtInfoMsg, QtDebugMsg} << QStringList{"first\nsecond", "x"} << false
        << QByteArray() << QByteArray("first\nsecond\nDebug: x");
    QTest::newRow("markup kept verbatim")
        << QList<int>{QtInfoMsg, QtDebugMsg} << QStringList{"<b>bold</b> &amp; <br/>", "&lt;x>"}
        << false << QByteArray() << QByteArray("<b>bold</b> &amp; <br/>\nDebug: &lt;x>");
    QTest::newRow("ignored type leaves no line")
        << QList<int>{QtInfoMsg, 5, QtInfoMsg} << QStringList{"a", "b", "c"} << false
        << QByteArray() << QByteArray("a\nc");
    QTest::newRow("after clear the file is empty")
        << QList<int>{QtDebugMsg, QtInfoMsg} << QStringList{"a", "b"} << true << QByteArray()
        << QByteArray();
    // Without truncation, the three bytes of "new" would replace just "old" and leave " content,
    // longer than the new one" behind.
    QTest::newRow("existing file truncated")
        << QList<int>{QtInfoMsg} << QStringList{"new"} << false
        << QByteArray("old content, longer than the new one\n") << QByteArray("new");
}

void LogWindowDialogTest::save_writes_text()
{
    QFETCH(QList<int>, types);
    QFETCH(QStringList, texts);
    QFETCH(bool, clearFirst);
    QFETCH(QByteArray, existing);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("saved.txt");
    // The inner scope closes the file, which flushes the old content to disk before the dialog
    // opens the same path.
    if (!existing.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(existing);
    }

    ScriptedDialog dialog;
    dialog.answer = path;
    StderrCapture quiet;
    for (int i = 0; i < types.size(); ++i)
        show_message(dialog, types[i], texts[i]);
    quiet.finish();
    if (clearFirst)
        dialog.clear_button->click();
    dialog.save_button->click();

    QCOMPARE(read_all(path), expected);
    QCOMPARE(dialog.asked, (QStringList{"Save Log Output", QDir::homePath() + "/logfile.txt",
                                        "Text Files (*.txt);;All Files (*)"}));
}

void LogWindowDialogTest::save_failure_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("boxShown");
    QTest::newRow("folder does not exist") << "/nonexistent-vfu-folder/log.txt" << true;
    // The temporary folder's path is not known while rows are built, so the test swaps this
    // placeholder for it. A folder cannot be opened for writing as a file.
    QTest::newRow("name is a folder") << "<dir>" << true;
    QTest::newRow("cancelled") << QString() << false;
}

void LogWindowDialogTest::save_failure()
{
    QFETCH(QString, answer);
    QFETCH(bool, boxShown);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (answer == "<dir>")
        answer = dir.path();

    ScriptedDialog dialog;
    dialog.answer = answer;
    StderrCapture quiet;
    show_message(dialog, QtInfoMsg, "kept");
    quiet.finish();

    // Created ahead of the click, which does not return until the error box is closed. In the
    // cancelled row no box appears and the click simply returns.
    MessageBoxCloser closer;
    dialog.save_button->click();

    QCOMPARE(closer.seen, boxShown);
    QCOMPARE(dialog.text_view->toPlainText(), QString("kept"));
    // A failed or cancelled save must not leave a file behind in the folder.
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    if (!boxShown)
        return;
    QCOMPARE(closer.title, QString("Error"));
    QCOMPARE(closer.text, QString("<nobr>File '%1'<br/>cannot be opened for writing.<br/><br/>"
                                  "The log output could <b>not</b> be saved!</nobr>")
                              .arg(answer));
    QCOMPARE(closer.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(closer.icon, QMessageBox::Warning);
}

// Provides main() with a QApplication, which the widgets need. As the Q_OBJECT class is declared
// in a .cpp file, its moc output has to be included after it.
QTEST_MAIN(LogWindowDialogTest)
#include "log_window_dialog_test.moc"
