// The program's status texts in another language: the screen gets the translation, the log
// the English original of exactly that text, arguments included.

#include "base/language.h"
#include "base/platform.h"
#include "base/status_texts.h"
#include "resources/resource_registration.h"
#include "tests/support/udev_rule_places.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryFile>
#include <QTranslator>
#include <QtTest>

#include <functional>

using MakeText = std::function<StatusText()>;
Q_DECLARE_METATYPE(MakeText)

namespace {

// The variable that names the temporary folder.
const QString temp_variable = compiled_platform == windows ? "TMP" : "TMPDIR";

MakeText cannot_unpack(qint64 to_free)
{
    return [to_free] {
        return StatusTexts::cannot_unpack("firmware.bin", "/tmp", "No space left on device",
                                          to_free);
    };
}

// Option bytes that show these sectors write-protected, and no read protection.
FlashProtection protected_sectors(const QList<int>& sectors)
{
    FlashProtection protection;
    protection.reading = FlashProtection::Reading::level_0;
    protection.sectors_known = true;
    protection.write_protected = sectors;
    return protection;
}

QString unpack_fix(const QString& room)
{
    return QString("Free %1 there, or set %2 to a folder with more room.").arg(room, temp_variable);
}

} // namespace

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
        QTest::newRow("five arguments, one of them a size") << cannot_unpack(126976);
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
        QTest::newRow("argument holding a line break")
            << MakeText([] { return StatusTexts::tool_cannot_run("execve failed\nNo such file"); })
            << "The helper program dfu-util cannot run, so no unit can be upgraded."
            << "Reason: execve failed No such file";
        QTest::newRow("one line only")
            << MakeText(StatusTexts::download_continues)
            << "The firmware is still being written. Do not disconnect the unit."
            << "";
        QTest::newRow("no problem")
            << MakeText([] { return StatusTexts::problem(UnitProblem::none, QString()); }) << ""
            << "";
        QTest::newRow("untranslated, three lines")
            << MakeText([] { return StatusTexts::untranslated("Gone.\nReconnect it.\nOr call."); })
            << "Gone."
            << "Reconnect it. Or call.";
        QTest::newRow("lines of detail after the text")
            << MakeText([] {
                   return StatusTexts::with_lines(
                       StatusTexts::damaged_files(),
                       {"firmware.bin: wrong digest", "firmware.dfu: missing"});
               })
            << "The program's files are damaged, so no unit can be upgraded."
            << "Reinstall the program. firmware.bin: wrong digest firmware.dfu: missing";
        // The room to free is rounded up: freeing what the text names is always enough.
        const QString unpack_reason =
            "Cannot unpack firmware.bin into /tmp: No space left on device";
        QTest::newRow("unpacking, whole kilobytes")
            << cannot_unpack(126976) << unpack_reason << unpack_fix("124 KB");
        QTest::newRow("unpacking, a byte more")
            << cannot_unpack(126977) << unpack_reason << unpack_fix("125 KB");
        QTest::newRow("unpacking, one byte")
            << cannot_unpack(1) << unpack_reason << unpack_fix("1 KB");
        QTest::newRow("unpacking, 1000 KB")
            << cannot_unpack(qint64(1000) * 1024) << unpack_reason << unpack_fix("1000 KB");
        QTest::newRow("unpacking, beyond 1000 KB in tenths of a megabyte")
            << cannot_unpack(1000 * 1024 + 1) << unpack_reason << unpack_fix("1.0 MB");
        QTest::newRow("unpacking, tenths rounded up")
            << cannot_unpack(1572865) << unpack_reason << unpack_fix("1.6 MB");
        // One sector is named as one; the option bytes' sectors beyond the image are left out.
        const QString unprotect = "A service unprotect removes the protection and erases the "
                                  "unit; this tool never does it.";
        QTest::newRow("write protection, one sector")
            << MakeText([] { return StatusTexts::write_protected({5}); })
            << "The unit's flash is write-protected (sector 5): the firmware cannot be written."
            << unprotect;
        QTest::newRow("write protection, several sectors") << MakeText([] {
            return StatusTexts::write_protected({0, 1});
        }) << "The unit's flash is write-protected (sectors 0, 1): the firmware cannot be written."
                                                           << unprotect;
        QTest::newRow("write protection, one sector of the image") << MakeText([] {
            return StatusTexts::flash_protection(protected_sectors({5, 11}), 236556);
        }) << "The unit's flash is write-protected (sector 5): the firmware cannot be written."
                                                                   << unprotect;
        QTest::newRow("unpacking, placeholders in the arguments") << MakeText([] {
            return StatusTexts::cannot_unpack("dfu-util.exe", "/tmp/%4", "%5 failed", 2048);
        }) << "Cannot unpack dfu-util.exe into /tmp/%4: %5 failed" << unpack_fix("2 KB");
    }

    void reasonAndFix()
    {
        QFETCH(MakeText, make);
        QFETCH(QString, reason);
        QFETCH(QString, fix);
        const StatusText text = make();
        QCOMPARE(text.shown_reason, reason);
        QCOMPARE(text.shown_fix, fix);
        QCOMPARE(text.english_reason, reason);
    }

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
        const QString unprotect = "Ein Service-Unprotect hebt den Schutz auf und löscht das "
                                  "Gerät; dieses Programm tut das nie.";
        QTest::newRow("write protection, one sector")
            << MakeText([] { return StatusTexts::write_protected({5}); })
            << "Der Flash-Speicher des Geräts ist schreibgeschützt (Sektor 5): die Firmware kann "
               "nicht geschrieben werden."
            << unprotect
            << "The unit's flash is write-protected (sector 5): the firmware cannot be written.";
        QTest::newRow("write protection, several sectors")
            << MakeText([] {
                   return StatusTexts::write_protected({4, 5});
               })
            << "Der Flash-Speicher des Geräts ist schreibgeschützt (Sektoren 4, 5): die Firmware "
               "kann nicht geschrieben werden."
            << unprotect
            << "The unit's flash is write-protected (sectors 4, 5): the firmware cannot be "
               "written.";
        QTest::newRow("unpacking, the size in the user's words")
            << MakeText([] {
                   return StatusTexts::cannot_unpack("firmware.bin", "/tmp",
                                                     "No space left on device", 1572865);
               })
            << "firmware.bin kann nicht nach /tmp entpackt werden: No space left on device"
            << QString("Geben Sie dort 1,6 MB frei oder setzen Sie %1 auf einen Ordner mit mehr "
                       "Platz.")
                   .arg(temp_variable)
            << "Cannot unpack firmware.bin into /tmp: No space left on device";
    }

    void reasonAndFixTranslated()
    {
        QFETCH(MakeText, make);
        QFETCH(QString, reason);
        QFETCH(QString, fix);
        QFETCH(QString, english_reason);
        // A German desktop: its language and its numbers.
        QCoreApplication::installTranslator(&german);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const StatusText text = make();
        QLocale::setDefault(QLocale::system());
        QCoreApplication::removeTranslator(&german);

        QCOMPARE(text.shown_reason, reason);
        QCOMPARE(text.shown_fix, fix);
        QCOMPARE(text.english_reason, english_reason);
    }

    // Linux: the package installs the udev rule itself, so its user can only reconnect the unit;
    // from a source tree the script installs it. The places come from VFU_UDEV_RULE_PATHS.
    void permissionFix_data()
    {
        QTest::addColumn<QString>("places"); // %1: a file that exists
        QTest::addColumn<QString>("fix");

        const QString reconnect = "Reconnect the unit. If that does not help, reload the udev "
                                  "rules or restart the computer.";
        const QString script =
            "Install the udev rule (scripts/install-udev-rule.sh), then reconnect the unit.";
        QTest::newRow("rule installed") << "%1" << reconnect;
        QTest::newRow("rule in a later place")
            << "/nowhere/70-vantelo-z4-dfu.rules:%1" << reconnect;
        QTest::newRow("rule missing") << "/nowhere/70-vantelo-z4-dfu.rules" << script;
        QTest::newRow("a folder of that name is no rule") << QDir::tempPath() << script;
        QTest::newRow("no places") << "" << script;
    }

    void permissionFix()
    {
        if (compiled_platform == windows)
            QSKIP("Windows has no udev: its text asks to bind the driver");
        QFETCH(QString, places);
        QFETCH(QString, fix);
        QTemporaryFile rule;
        QVERIFY(rule.open());
        const StatusText text = with_udev_rule_places(places.replace("%1", rule.fileName()),
                                                      StatusTexts::no_permission);

        QCOMPARE(text.shown_reason,
                 QString("The unit is connected, but you have no permission to open it."));
        QCOMPARE(text.shown_fix, fix);
        QCOMPARE(text.english, text.english_reason + "\n" + fix);
    }
};

QTEST_GUILESS_MAIN(StatusTextsTest)
#include "status_texts_test.moc"
