// What each step of an attempt on a unit found, and the verdict that both front ends take
// from it: whether the attempt ends, its result, its reason (in English, as the records keep
// it) and what its record names as the unit's firmware after it.

#include "base/attempt_steps.h"

#include <QtTest>

// Feeds the verdict functions of an attempt with made-up outcomes, so neither a unit nor the tool
// is needed. Each table row holds a step's input and the verdict expected from it, and
// compare_verdict() checks the part of the verdict that the steps have in common. The steps follow
// an attempt: the download, the read-back after a cut, the unit's return and the final read-back.
// revision_after() then turns a verdict into the revision for the record. The declarations here
// let the enums and structs travel as values of test columns.
Q_DECLARE_METATYPE(DownloadEnd)
Q_DECLARE_METATYPE(DownloadFinding)
Q_DECLARE_METATYPE(ReturnFinding)
Q_DECLARE_METATYPE(ReadBackVerdict)
Q_DECLARE_METATYPE(ReadBackFinding)
Q_DECLARE_METATYPE(AttemptResult)
Q_DECLARE_METATYPE(RevisionAfter)

namespace {

// Expected only where a read-back found that the flash differs. Without that proof the weaker text
// below is due.
const QString cut_reason = QStringLiteral(
    "The upgrade was cut off: the unit will not work until its firmware is written again.");
const QString cut_unread_reason = QStringLiteral(
    "The upgrade was cut off and the unit could not be read back: write its firmware again.");
// Expected straight after the failed erase and again when the read-back differs. If the unit
// cannot be read back, cut_unread_reason takes its place.
const QString erase_reason =
    QStringLiteral("The unit's flash could not be erased: the unit will not work until its "
                   "firmware is written again.");
const QString not_written_reason =
    QStringLiteral("The firmware could not be written; the unit was not changed.");
// The 2.10 is the carried revision that readBack() passes in, so the two must change together.
const QString differs_reason =
    QStringLiteral("Verification failed: the unit does not hold firmware version 2.10.");
const QString unread_reason =
    QStringLiteral("The unit could not be read back, so its firmware was not checked.");
// This is compared with the verdict's shown_fix, apart from the reason, and only where fix_told is
// set.
const QString unread_fix = QStringLiteral("Disconnect it and connect it again to read it again.");

DownloadOutcome download_of(DownloadEnd end, int exitCode, const QString& words = QString())
{
    // Without words the outcome keeps a null string, which compares equal to the empty tool_words
    // expected of a silent run.
    DownloadOutcome outcome;
    outcome.end = end;
    outcome.exit_code = exitCode;
    outcome.tool_words = words;
    return outcome;
}

// Sector 0 write-protected: the image (16 KB and more) cannot be written.
StatusText write_protection()
{
    // Read protection is at level 0, so the write-protected sector is the only obstacle in this
    // input. The image size of 65536 bytes is 64 KB, so the image is larger than that sector.
    FlashProtection protection;
    protection.reading = FlashProtection::Reading::level_0;
    protection.sectors_known = true;
    protection.write_protected = {0};
    return StatusTexts::flash_protection(protection, 65536);
}

StatusText read_protection()
{
    // The rows take reason and fix from this object, so a change of its wording needs no change in
    // the table.
    return StatusTexts::read_protected();
}

} // namespace

// Qt Test runs each private slot and fills it from the slot of the same name with _data added. The
// two helpers are not slots, so they do not run as tests.
class AttemptStepsTest : public QObject
{
    Q_OBJECT

    // The columns that every verdict's table shares, after its own.
    static void verdict_columns()
    {
        // A row streams its values in the order of the columns: first the test's own, then these
        // five. Qt checks the types only at run time, so a new column here needs a value in every
        // row of the four tables that call this.
        QTest::addColumn<bool>("ends");
        QTest::addColumn<AttemptResult>("result");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<RevisionAfter>("revision");
        QTest::addColumn<bool>("differs");
    }

    static void compare_verdict(const AttemptVerdict& verdict)
    {
        // QFETCH finds a column by its name, so these names must match those in verdict_columns().
        // A failed comparison marks the test as failed but returns from this helper only, and the
        // calling test goes on.
        QFETCH(bool, ends);
        QFETCH(AttemptResult, result);
        QFETCH(QString, reason);
        QFETCH(RevisionAfter, revision);
        QFETCH(bool, differs);
        QCOMPARE(verdict.ends, ends);
        // A verdict that lets the attempt go on has no result to check. Its rows still say
        // "failed", because every column needs a value.
        if (ends)
            QCOMPARE(verdict.result, result);
        QCOMPARE(verdict.reason.english_reason, reason);
        QCOMPARE(verdict.revision_after, revision);
        QCOMPARE(verdict.flash_differs, differs);
    }

private slots:
    void download_data()
    {
        QTest::addColumn<DownloadOutcome>("outcome");
        QTest::addColumn<DownloadFinding>("finding");
        verdict_columns();
        const auto failed = AttemptResult::failed;
        const auto cut = AttemptResult::cut;
        QTest::newRow("whole write: on to the return")
            << download_of(DownloadEnd::complete, 0) << DownloadFinding::written << false << failed
            << QString() << RevisionAfter::as_left << false;
        // How the download ended decides, not the exit code: with code 74 after a complete write
        // the finding is still "written" and the attempt goes on.
        QTest::newRow("whole write, failed leave request: on to the return")
            << download_of(DownloadEnd::complete, 74, "Error during download get_status")
            << DownloadFinding::written << false << failed << QString() << RevisionAfter::as_left
            << false;
        // Nothing has read the unit back yet: no claim of what the cut left.
        QTest::newRow("cut in the erase")
            << download_of(DownloadEnd::cut_in_erase, 74) << DownloadFinding::cut << true << cut
            << cut_unread_reason << RevisionAfter::unknown << false;
        QTest::newRow("cut in the write")
            << download_of(DownloadEnd::cut_in_write, 74) << DownloadFinding::cut << true << cut
            << cut_unread_reason << RevisionAfter::unknown << false;
        // Unlike the two cuts above, the tool's own report is enough to say that the unit will not
        // work. The result is "cut" and not "failed", since the old firmware cannot be relied on.
        QTest::newRow("erase failed")
            << download_of(DownloadEnd::erase_failed, 74) << DownloadFinding::erase_failed << true
            << cut << erase_reason << RevisionAfter::unknown << false;
        // The only ended download whose result is "failed": nothing was changed, so the record can
        // keep the revision from before the attempt.
        QTest::newRow("not started: the unit holds what it held")
            << download_of(DownloadEnd::not_started, 74) << DownloadFinding::not_written << true
            << failed << not_written_reason << RevisionAfter::before << false;
    }

    void download()
    {
        QFETCH(DownloadOutcome, outcome);
        QFETCH(DownloadFinding, finding);
        QCOMPARE(download_finding(outcome), finding);
        const AttemptVerdict verdict = download_verdict(outcome);
        compare_verdict(verdict);
        // Every failed tool run goes into the record, a whole write's too.
        QCOMPARE(verdict.tool_failed, outcome.exit_code != 0);
        // Without a failure the code is -1, not 0: an outcome with 74 gives 74, one with 0 gives
        // -1.
        QCOMPARE(verdict.tool_exit_code, outcome.exit_code != 0 ? outcome.exit_code : -1);
        QCOMPARE(verdict.tool_words, outcome.tool_words);
        QVERIFY(!verdict.fix_told);
    }

    void cutReadBack_data()
    {
        QTest::addColumn<DownloadEnd>("end");
        QTest::addColumn<ReadBackVerdict>("read");
        verdict_columns();
        const auto cut = AttemptResult::cut;
        // A matching read-back overrules the cut: the result becomes "upgraded", the reason is
        // empty and the unit counts as holding the carried revision.
        QTest::newRow("flash holds the image anyway")
            << DownloadEnd::cut_in_write << ReadBackVerdict::matches << true
            << AttemptResult::upgraded << QString() << RevisionAfter::carried << false;
        QTest::newRow("cut, flash differs")
            << DownloadEnd::cut_in_write << ReadBackVerdict::differs << true << cut << cut_reason
            << RevisionAfter::unknown << true;
        QTest::newRow("erase failed, flash differs")
            << DownloadEnd::erase_failed << ReadBackVerdict::differs << true << cut << erase_reason
            << RevisionAfter::unknown << true;
        // flash_differs stays false when nothing was read, because it reports a difference that
        // was found and not a suspicion.
        QTest::newRow("cut, not read back")
            << DownloadEnd::cut_in_erase << ReadBackVerdict::unread << true << cut
            << cut_unread_reason << RevisionAfter::unknown << false;
        // The failed erase is no longer named here: the missing read-back decides the reason, so
        // the text is the same as for a cut.
        QTest::newRow("erase failed, not read back")
            << DownloadEnd::erase_failed << ReadBackVerdict::unread << true << cut
            << cut_unread_reason << RevisionAfter::unknown << false;
    }

    void cutReadBack()
    {
        QFETCH(DownloadEnd, end);
        QFETCH(ReadBackVerdict, read);
        // The exit code is 74 in every row, so the rows differ only in how the download ended and
        // what the read-back found.
        compare_verdict(cut_read_back_verdict(download_of(end, 74), read));
    }

    void unitReturn_data()
    {
        QTest::addColumn<ReturnFinding>("finding");
        verdict_columns();
        const auto failed = AttemptResult::failed;
        QTest::newRow("back: on to the read-back") << ReturnFinding::back << false << failed
                                                   << QString() << RevisionAfter::as_left << false;
        // The 20 s in the text come from the wait of 20000 ms that unitReturn() passes. The write
        // itself was complete, so the revision is "as left" and not "unknown".
        QTest::newRow("not back within the wait")
            << ReturnFinding::not_back << true << failed
            << "The unit did not come back on the bus within 20 s after the write. Disconnect "
               "it, start it in its bootloader again and verify it."
            << RevisionAfter::as_left << false;
        QTest::newRow("another unit in its place")
            << ReturnFinding::another_unit << true << failed
            << "The unit did not come back after the write; another unit was connected."
            << RevisionAfter::as_left << false;
    }

    void unitReturn()
    {
        QFETCH(ReturnFinding, finding);
        const AttemptVerdict verdict = return_verdict(finding, 20000);
        compare_verdict(verdict);
        // The advice to disconnect the unit is part of the reason itself, so there must be no
        // separate fix that would repeat it.
        QVERIFY(verdict.reason.shown_fix.isEmpty());
    }

    void readBack_data()
    {
        QTest::addColumn<ReadBackVerdict>("read");
        QTest::addColumn<StatusText>("protection");
        QTest::addColumn<bool>("written");
        QTest::addColumn<ReadBackFinding>("finding");
        QTest::addColumn<QString>("fix");
        verdict_columns();
        const auto matches = ReadBackVerdict::matches;
        const auto differs = ReadBackVerdict::differs;
        const auto unread = ReadBackVerdict::unread;
        const auto failed = AttemptResult::failed;
        // An empty status text stands for no protection found.
        const StatusText none;
        const StatusText wp = write_protection();
        const StatusText rdp = read_protection();
        QTest::newRow("written, matches")
            << matches << none << true << ReadBackFinding::matches << QString() << true
            << AttemptResult::upgraded << QString() << RevisionAfter::carried << false;
        // The same match without a write gives "verified" instead of "upgraded"; the flag changes
        // nothing else.
        QTest::newRow("not written, matches")
            << matches << none << false << ReadBackFinding::matches << QString() << true
            << AttemptResult::verified << QString() << RevisionAfter::carried << false;
        QTest::newRow("matches: protection found before it says nothing")
            << matches << wp << true << ReadBackFinding::matches << QString() << true
            << AttemptResult::upgraded << QString() << RevisionAfter::carried << false;
        QTest::newRow("written, differs")
            << differs << none << true << ReadBackFinding::differs << QString() << true << failed
            << differs_reason << RevisionAfter::as_left << true;
        // Without a write the revision is the one from before the attempt, while the row above,
        // after a write, has "as left".
        QTest::newRow("not written, differs: it holds what it held")
            << differs << none << false << ReadBackFinding::differs << QString() << true << failed
            << differs_reason << RevisionAfter::before << true;
        QTest::newRow("written, not read back")
            << unread << none << true << ReadBackFinding::unread << unread_fix << true << failed
            << unread_reason << RevisionAfter::as_left << false;
        QTest::newRow("not written, not read back")
            << unread << none << false << ReadBackFinding::unread << unread_fix << true << failed
            << unread_reason << RevisionAfter::before << false;
        // A known protection explains the mismatch better, so its reason and fix replace the
        // general ones. The flash was still read and found different, so flash_differs stays true.
        QTest::newRow("differs, write-protected")
            << differs << wp << true << ReadBackFinding::protected_flash << wp.shown_fix << true
            << failed << wp.english_reason << RevisionAfter::as_left << true;
        // Protection also explains a failed read-back. Nothing was compared, so flash_differs is
        // false, and nothing was written, so the revision is "before".
        QTest::newRow("not read back, read-protected, not written")
            << unread << rdp << false << ReadBackFinding::protected_flash << rdp.shown_fix << true
            << failed << rdp.english_reason << RevisionAfter::before << false;
    }

    void readBack()
    {
        QFETCH(ReadBackVerdict, read);
        QFETCH(StatusText, protection);
        QFETCH(bool, written);
        QFETCH(ReadBackFinding, finding);
        QFETCH(QString, fix);
        // The finding does not depend on whether the attempt wrote; only the verdict takes that
        // flag, for its result and its revision.
        QCOMPARE(read_back_finding(read, protection), finding);
        const AttemptVerdict verdict = read_back_verdict(read, protection, written, "2.10");
        compare_verdict(verdict);
        // vfu tells only the fixes that name nothing of the window's button.
        QCOMPARE(verdict.fix_told ? verdict.reason.shown_fix : QString(), fix);
        QVERIFY(!verdict.tool_failed);
    }

    void revisionAfter_data()
    {
        QTest::addColumn<RevisionAfter>("revision");
        QTest::addColumn<QString>("expected");
        // The three revisions passed in are all different, so a mix-up of the arguments shows:
        // "2.09-rc" as left, "2.08" before, "2.10" carried.
        QTest::newRow("as left") << RevisionAfter::as_left << "2.09-rc";
        QTest::newRow("before") << RevisionAfter::before << "2.08";
        QTest::newRow("carried") << RevisionAfter::carried << "2.10";
        // An unknown revision gives an empty string, not the last one known.
        QTest::newRow("unknown") << RevisionAfter::unknown << "";
    }

    void revisionAfter()
    {
        QFETCH(RevisionAfter, revision);
        QFETCH(QString, expected);
        // Only revision_after is set, so the choice must rest on that field alone.
        AttemptVerdict verdict;
        verdict.revision_after = revision;
        QCOMPARE(revision_after(verdict, "2.09-rc", "2.08", "2.10"), expected);
    }
};

QTEST_GUILESS_MAIN(AttemptStepsTest)
#include "attempt_steps_test.moc"
