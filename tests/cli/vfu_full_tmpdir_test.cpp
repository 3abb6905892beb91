// vfu started where the temporary folder has too little room for the carried files (a small
// tmpfs): it says which file it could not unpack, into which folder, why, and how much room to
// free there, in its text and in its JSON, and ends as a start that failed. The damaged image
// and the tool that cannot run, which the missing file would make of it, are not its words.
#include "resources/resource_registration.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/vfu_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class VfuFullTmpdirTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void unfitFiles_data();
    void unfitFiles();
};

void VfuFullTmpdirTest::initTestCase()
{
    // The carried files' sizes come from the resources that vfu carries.
    if (!QFile::exists(QStringLiteral(":resources/firmware.bin")))
        register_resources();
}

void VfuFullTmpdirTest::unfitFiles_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("unfit");
    // The DfuSe file fits, the image does not; the tool fits into what is left.
    QTest::newRow("400k: the image") << "400k"
                                     << "firmware.bin";
    // Both images fit; the tool, which would then not run, does not.
    QTest::newRow("480k: the tool alone") << "480k"
                                          << "dfu-util.exe";
}

void VfuFullTmpdirTest::unfitFiles()
{
    if (!can_mount_tmpfs())
        QSKIP("The small temporary folder is a tmpfs, and only root can mount one");
    QFETCH(QString, size);
    QFETCH(QString, unfit);
    SmallTmpfs tmpfs(size);
    QVERIFY2(tmpfs.mounted(), qPrintable(tmpfs.error()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(temp_variable, tmpfs.path());
    const QStringList text =
        unfit_text(unfit, tmpfs.path(), QStorageInfo(tmpfs.path()).bytesTotal());

    const VfuRun run = run_vfu({"list"}, env);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errors, "vfu: " + text.join('\n') + '\n');
    QVERIFY(run.output.isEmpty());

    const VfuRun json = run_vfu({"list", "--json"}, env);
    QCOMPARE(json.exitCode, 1);
    const QJsonObject document = QJsonDocument::fromJson(json.output).object();
    QCOMPARE(document.value("error").toString(), text.join('\n'));
}

QTEST_GUILESS_MAIN(VfuFullTmpdirTest)
#include "vfu_full_tmpdir_test.moc"
