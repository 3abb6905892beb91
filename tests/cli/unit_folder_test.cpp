// The folder that a unit's files go to is named after its serial, which the unit itself
// reports: whatever it holds, the folder stays inside the root, and two serials never share one.
#include "cli/unit_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// Checks the folder name made from a serial first as a plain string, then on disk through
// unit_files(). In the expected names ASCII letters, digits, dash and underscore stay, and other
// characters turn into "%" with two hex digits for each UTF-8 byte. The disk test uses serials
// that would climb out of the root if they were taken as paths.
class UnitFolderTest : public QObject
{
    Q_OBJECT

private slots:
    void folderName_data();
    void folderName();
    void filesStayInsideTheRoot_data();
    void filesStayInsideTheRoot();
};

void UnitFolderTest::folderName_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("folder");

    QTest::newRow("hex serial") << "3276365E3336"
                                << "3276365E3336";
    QTest::newRow("dash and underscore") << "SN-0042_b"
                                         << "SN-0042_b";
    // Dots are escaped as well as slashes: "." is byte 2E and "/" is 2F, so no ".." is left for
    // the file system to follow.
    QTest::newRow("parent folders") << "../../etc"
                                    << "%2E%2E%2F%2E%2E%2Fetc";
    QTest::newRow("dot alone") << "."
                               << "%2E";
    QTest::newRow("absolute path") << "/tmp/x"
                                   << "%2Ftmp%2Fx";
    QTest::newRow("windows separators") << "C:\\x"
                                        << "C%3A%5Cx";
    QTest::newRow("space") << "A B"
                           << "A%20B";
    // The escape character itself is escaped, so "%2F" as a serial differs from "/".
    QTest::newRow("percent sign") << "%2F"
                                  << "%252F";
    // One character, two UTF-8 bytes, hence two escapes.
    QTest::newRow("letter outside ASCII") << QString::fromUtf8("\xC3\xA9") << "%C3%A9";
    // An empty name would mean the root itself. A lone "%" cannot clash with another serial,
    // because an escape always has two digits after its "%".
    QTest::newRow("empty") << ""
                           << "%";
}

void UnitFolderTest::folderName()
{
    QFETCH(QString, serial);
    QFETCH(QString, folder);
    QCOMPARE(unit_folder_name(serial), folder);
}

void UnitFolderTest::filesStayInsideTheRoot_data()
{
    QTest::addColumn<QString>("serial");

    QTest::newRow("parent folders") << "../../escaped";
    QTest::newRow("parent folders, Windows separators") << "..\\..\\escaped";
    QTest::newRow("absolute path") << "/escaped";
    QTest::newRow("dot dot alone") << "..";
}

void UnitFolderTest::filesStayInsideTheRoot()
{
    QFETCH(QString, serial);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // Two levels deep, so that "../../escaped" taken as a path would end at "escaped" in the
    // scratch folder, where the last check looks.
    const QString root = scratch.filePath("root/work");
    QVERIFY(QDir().mkpath(root));

    const IdentificationFiles files = unit_files(root, serial);
    const QString folder = QFileInfo(files.otp).absolutePath();
    // canonicalFilePath() is empty for a path that does not exist, so this also proves that
    // unit_files() made the folder. Both sides are resolved, as the temporary folder may lie
    // behind a symbolic link.
    QCOMPARE(QFileInfo(folder).canonicalFilePath(),
             QDir(root).canonicalPath() + '/' + unit_folder_name(serial));
    QCOMPARE(QFileInfo(files.fw_info).absolutePath(), folder);
    QVERIFY(!QFileInfo::exists(scratch.filePath("escaped")));
}

QTEST_GUILESS_MAIN(UnitFolderTest)
#include "unit_folder_test.moc"
