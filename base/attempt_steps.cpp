/*
 * Judges each step of an attempt by pure functions: a raw outcome is first sorted into a finding,
 * and the finding then picks a verdict. A default AttemptVerdict lets the attempt go on, while
 * ended() builds one that stops it. A whole write passes download_verdict(), then
 * return_verdict(), then read_back_verdict(); a cut one is judged again by cut_read_back_verdict()
 * once a read-back was tried. Verdicts name the firmware only symbolically, and revision_after()
 * turns that into the text for the record.
 */
#include "base/attempt_steps.h"

namespace {

// Fills only these fields and leaves flash_differs, fix_told and the tool fields at their
// defaults, so callers set those on the returned verdict afterwards.
AttemptVerdict ended(AttemptResult result, const StatusText& reason, RevisionAfter revision)
{
    AttemptVerdict verdict;
    verdict.ends = true;
    verdict.result = result;
    verdict.reason = reason;
    verdict.revision_after = revision;
    return verdict;
}

// A flash touched and not written to its end holds no whole firmware.
AttemptVerdict cut_verdict(DownloadFinding finding)
{
    switch (finding) {
    case DownloadFinding::erase_failed:
        return ended(AttemptResult::cut, StatusTexts::erase_failed(), RevisionAfter::unknown);
    case DownloadFinding::cut_unread:
        return ended(AttemptResult::cut, StatusTexts::upgrade_cut_unread(), RevisionAfter::unknown);
    default:
        break;
    }
    return ended(AttemptResult::cut, StatusTexts::upgrade_cut(), RevisionAfter::unknown);
}

} // namespace

DownloadFinding download_finding(const DownloadOutcome& outcome)
{
    // The order decides where several hold: a whole image counts as written even with a non-zero
    // exit code, and a failed erase is told as such even if cut() is true as well.
    if (outcome.complete())
        return DownloadFinding::written;
    if (outcome.end == DownloadEnd::erase_failed)
        return DownloadFinding::erase_failed;
    if (outcome.cut())
        return DownloadFinding::cut;
    return DownloadFinding::not_written;
}

ReadBackFinding read_back_finding(ReadBackVerdict verdict, const StatusText& protection)
{
    if (verdict == ReadBackVerdict::matches)
        return ReadBackFinding::matches;
    // Checked after the match, so protection never spoils a flash that holds the image, but before
    // the rest, since it explains both a differing and an unread flash.
    if (!protection.isEmpty())
        return ReadBackFinding::protected_flash;
    return verdict == ReadBackVerdict::differs ? ReadBackFinding::differs : ReadBackFinding::unread;
}

// The exit code alone says too little (a whole write may end in a failed leave request), yet
// the record keeps every failed run's.
AttemptVerdict download_verdict(const DownloadOutcome& outcome)
{
    const DownloadFinding finding = download_finding(outcome);
    AttemptVerdict verdict;
    if (finding == DownloadFinding::not_written)
        verdict = ended(AttemptResult::failed, StatusTexts::not_written(), RevisionAfter::before);
    // At the moment of a cut nothing has read the unit back: a cut is told as not read back
    // until a read-back says more (cut_read_back_verdict).
    else if (finding == DownloadFinding::cut)
        verdict = cut_verdict(DownloadFinding::cut_unread);
    else if (finding != DownloadFinding::written)
        verdict = cut_verdict(finding);
    // Must follow the choice above, because ended() returns a new verdict that would wipe these
    // fields. A whole write with exit code 1 gives ends false and tool_failed true: the attempt
    // goes on and the record still gets the failure.
    if (outcome.exit_code != 0) {
        verdict.tool_failed = true;
        verdict.tool_exit_code = outcome.exit_code;
        verdict.tool_words = outcome.tool_words;
    }
    return verdict;
}

AttemptVerdict cut_read_back_verdict(const DownloadOutcome& outcome, ReadBackVerdict verdict)
{
    switch (verdict) {
    case ReadBackVerdict::matches:
        return ended(AttemptResult::upgraded, StatusText(), RevisionAfter::carried);
    // An unread flash gets this text even when the outcome was a failed erase.
    case ReadBackVerdict::unread:
        return cut_verdict(DownloadFinding::cut_unread);
    case ReadBackVerdict::differs:
        break;
    }
    // The outcome is sorted again so that a failed erase keeps its own text; a plain cut now gets
    // upgrade_cut(), since the unit was read back.
    AttemptVerdict cut = cut_verdict(download_finding(outcome));
    cut.flash_differs = true;
    return cut;
}

AttemptVerdict return_verdict(ReturnFinding finding, int wait_ms)
{
    switch (finding) {
    case ReturnFinding::not_back:
        // Whole seconds, rounded down: 4999 ms is told as 4 s.
        return ended(AttemptResult::failed, StatusTexts::unit_not_back_on_bus(wait_ms / 1000),
                     RevisionAfter::as_left);
    case ReturnFinding::another_unit:
        return ended(AttemptResult::failed, StatusTexts::another_unit_after_write(),
                     RevisionAfter::as_left);
    case ReturnFinding::back:
        break;
    }
    return AttemptVerdict();
}

AttemptVerdict unreadable_return_verdict(const StatusText& reason)
{
    return ended(AttemptResult::failed, reason, RevisionAfter::unknown);
}

// What a unit that was not written holds is what it held before, whatever its read-back.
AttemptVerdict read_back_verdict(ReadBackVerdict verdict, const StatusText& protection,
                                 bool written, const QString& carried_revision)
{
    const ReadBackFinding finding = read_back_finding(verdict, protection);
    if (finding == ReadBackFinding::matches)
        return ended(written ? AttemptResult::upgraded : AttemptResult::verified, StatusText(),
                     RevisionAfter::carried);
    // The reason starts empty, and each branch of the switch below fills it.
    AttemptVerdict failed = ended(AttemptResult::failed, StatusText(),
                                  written ? RevisionAfter::as_left : RevisionAfter::before);
    // Taken from the verdict, not the finding: a differing flash under protection is sorted as
    // protected_flash, yet it was read and is not the image.
    failed.flash_differs = verdict == ReadBackVerdict::differs;
    switch (finding) {
    case ReadBackFinding::protected_flash:
        failed.reason = protection;
        failed.fix_told = true;
        break;
    case ReadBackFinding::unread:
        failed.reason = StatusTexts::read_back_failed();
        failed.fix_told = true;
        break;
    default:
        // Only differs arrives here, since matches has returned above. fix_told stays false
        // because this text sends the user to the upgrade button.
        failed.reason = StatusTexts::verification_failed(carried_revision);
        break;
    }
    return failed;
}

QString revision_after(const AttemptVerdict& verdict, const QString& as_left, const QString& before,
                       const QString& carried)
{
    switch (verdict.revision_after) {
    case RevisionAfter::as_left:
        return as_left;
    case RevisionAfter::before:
        return before;
    case RevisionAfter::carried:
        return carried;
    case RevisionAfter::unknown:
        break;
    }
    return QString();
}
