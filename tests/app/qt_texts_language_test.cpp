// Qt's own texts speak the program's language: the log window's save dialog and the message
// boxes' buttons come from Qt, whose English words would stand among the program's German or
// French ones. The test runs on a German desktop (LANG=de_DE.UTF-8), where German is installed
// as the program installs it at start; the French rows install French over it, as a French
// desktop would have it.
#include "base/language.h"
#include "log/log_window_dialog.h"
#include "resources/resource_registration.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

namespace {

// The program's and Qt's translations for language installed while it exists, over those
// installed at start (the translator installed last is asked first); none for an empty
// language.
class Speaking
{
public:
    explicit Speaking(const QString& language)
    {
        if (language.isEmpty())
            return;
        loaded =
            load_translation(program, {language}) && load_qt_translation(qt, program.language());
        QCoreApplication::installTranslator(&program);
        QCoreApplication::installTranslator(&qt);
    }

    ~Speaking()
    {
        QCoreApplication::removeTranslator(&qt);
        QCoreApplication::removeTranslator(&program);
    }

    bool loaded = true;

private:
    QTranslator program;
    QTranslator qt;
};

// Notes the buttons of the first file dialog that opens while it exists, then cancels it.
class FileDialogReader : public QObject
{
public:
    FileDialogReader()
    {
        QTimer::singleShot(0, this, [this] { poll(); });
    }

    bool seen = false;
    QString accept; // as shown, the mnemonic's "&" taken out
    QString cancel;

private:
    void poll()
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, this, [this] { poll(); });
            return;
        }
        seen = true;
        // Qt's own dialog, not the desktop's: its buttons are those of its button box.
        if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
            for (QAbstractButton* button : box->buttons()) {
                const QString text = button->text().remove(QLatin1Char('&'));
                if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    accept = text;
                else if (box->buttonRole(button) == QDialogButtonBox::RejectRole)
                    cancel = text;
            }
        }
        dialog->reject();
    }
};

} // namespace

class QtTextsLanguageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QFile::exists(QStringLiteral(":/translations/vfu_de.qm")))
            register_resources();
        install_translation();
        // The desktop's language reached the program: its own texts are German.
        QCOMPARE(QCoreApplication::translate("InstanceLock", "Already running"),
                 QString("Läuft bereits"));
    }

    void saveDialog_data()
    {
        QTest::addColumn<QString>("over"); // installed over the German; empty: German
        QTest::addColumn<QString>("save");
        QTest::addColumn<QString>("cancel");

        QTest::newRow("German") << ""
                                << "Speichern"
                                << "Abbrechen";
        QTest::newRow("French") << "fr"
                                << "Enregistrer"
                                << "Annuler";
    }

    // Qt's file dialog, as the log window's "save output" button opens it.
    void saveDialog()
    {
        QFETCH(QString, over);
        QFETCH(QString, save);
        QFETCH(QString, cancel);
        Speaking speaking(over);
        QVERIFY(speaking.loaded);

        LogWindowDialog window;
        window.show();
        FileDialogReader reader;
        window.save_button->click(); // returns when the reader has cancelled the file dialog
        QVERIFY(reader.seen);
        QCOMPARE(reader.accept, save);
        QCOMPARE(reader.cancel, cancel);
    }

    void messageBoxButtons_data()
    {
        QTest::addColumn<QString>("over");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");

        // "OK", the one button of the "already running" box and of the log window's error box,
        // is "OK" in Qt's German and French as well; the others show that Qt's words are there.
        QTest::newRow("German: OK") << "" << int(QMessageBox::Ok) << "OK";
        QTest::newRow("German: Cancel") << "" << int(QMessageBox::Cancel) << "Abbrechen";
        QTest::newRow("German: Close") << "" << int(QMessageBox::Close) << "Schließen";
        QTest::newRow("German: No") << "" << int(QMessageBox::No) << "&Nein";
        QTest::newRow("French: OK") << "fr" << int(QMessageBox::Ok) << "OK";
        QTest::newRow("French: Cancel") << "fr" << int(QMessageBox::Cancel) << "Annuler";
        QTest::newRow("French: Close") << "fr" << int(QMessageBox::Close) << "Fermer";
        QTest::newRow("French: No") << "fr" << int(QMessageBox::No) << "&Non";
    }

    // A warning box as the program makes them, with the row's standard button.
    void messageBoxButtons()
    {
        QFETCH(QString, over);
        QFETCH(int, button);
        QFETCH(QString, text);
        Speaking speaking(over);
        QVERIFY(speaking.loaded);

        const auto standard = QMessageBox::StandardButton(button);
        QMessageBox box(QMessageBox::Warning,
                        QCoreApplication::translate("InstanceLock", "Already running"),
                        QStringLiteral("-"), standard);
        QVERIFY(box.button(standard));
        QCOMPARE(box.button(standard)->text(), text);
    }
};

QTEST_MAIN(QtTextsLanguageTest)
#include "qt_texts_language_test.moc"
