#include "cli/unit_job.h"

#include "base/attempt_steps.h"
#include "base/status_texts.h"
#include "base/work_dir.h"
#include "cli/job_records.h"
#include "cli/port_failures.h"
#include "cli/report_fields.h"
#include "cli/unit_folder.h"
#include "cli/unit_return.h"
#include "cli/unit_survey.h"
#include "device/image_comparison.h"
#include "dfu/device_operations.h"
#include "dfu/progress_reader.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace {

JobPhase job_phase(int transfer_phase)
{
    switch (transfer_phase) {
    case phase_erase:
        return JobPhase::erasing;
    case phase_write:
        return JobPhase::writing;
    default:
        break;
    }
    return JobPhase::reading_back;
}

// vfu tells a cut unit as failed, with its cut flag set.
UnitResult unit_result(AttemptResult result)
{
    switch (result) {
    case AttemptResult::upgraded:
        return UnitResult::upgraded;
    case AttemptResult::verified:
        return UnitResult::verified;
    case AttemptResult::refused:
        return UnitResult::refused;
    default:
        break;
    }
    return UnitResult::failed;
}

class UnitJob
{
public:
    UnitJob(const ListedUnit& listed, const JobSettings& settings, const JobProgress& progress)
        : settings(settings), progress(progress ? progress : [](JobPhase, int) {}),
          unit(listed.selector())
    {
        timer.start();
        outcome.serial = listed.serial;
        outcome.path = listed.path;
    }

    UnitOutcome run(const ListedUnit& listed)
    {
        progress(JobPhase::identifying, -1);
        QElapsedTimer phase;
        phase.start();
        const SurveyedUnit surveyed =
            survey_listed_unit(listed, settings.carried, settings.upload_root);
        outcome.phases.identify_ms = phase.elapsed();
        outcome.revision_before = surveyed.info.FW_revision;
        outcome.product = identified_product(surveyed.info);
        outcome.product_type = identified_type_byte(surveyed.info);
        // The window's fix goes with a unit that is not worked on; one that fails later gets
        // its own reason.
        if (surveyed.need == UnitNeed::cannot_be_opened) {
            outcome.fix = surveyed.advice.shown_fix;
            return fail(surveyed.advice.shown_reason, surveyed.detail);
        }
        // Its flash can be neither read nor written: no write or read-back can change that.
        if (surveyed.info.protection.read_protected()) {
            outcome.revision_after = outcome.revision_before;
            return fail_protected(StatusTexts::read_protected());
        }
        if (refused(surveyed.need)) {
            outcome.fix = surveyed.advice.shown_fix;
            outcome.revision_after = outcome.revision_before;
            return end(UnitResult::refused, surveyed.advice.shown_reason);
        }
        if (!settings.write)
            return check(false);
        if (surveyed.need == UnitNeed::current && !settings.force)
            return check_then_write();
        return write();
    }

private:
    // Another product's flash is never compared with this product's image either: a mismatch
    // would only say that it is another product. A blank identity area keeps a unit from being
    // written, not from being read.
    bool refused(UnitNeed need) const
    {
        if (need == UnitNeed::another_product)
            return true;
        return settings.write && need == UnitNeed::blank_otp && !settings.allow_blank_otp;
    }

    ProgressReport transfer_report() const
    {
        return [this](int phase, int percent) {
            if (phase != phase_ended)
                progress(job_phase(phase), percent);
        };
    }

    // The header of a unit names the carried revision even when a write broke off after its
    // first block: only the whole flash tells whether the unit holds the image. One that does
    // is left as it is; any other is written, in the same attempt.
    UnitOutcome check_then_write()
    {
        const ReadBackVerdict verdict = read_back();
        const StatusText protection = protection_after(verdict);
        if (read_back_finding(verdict, protection) != ReadBackFinding::differs)
            return judge_read_back(verdict, protection, false);
        outcome.written_after_mismatch = true;
        progress(JobPhase::writing_after_mismatch, -1);
        return write();
    }

    // What the tool reports decides what follows, not its exit code: a unit that restarts
    // before it answers the leave request makes the tool fail after a whole write, and only
    // its read-back can tell whether it holds the image.
    UnitOutcome write()
    {
        QElapsedTimer phase;
        phase.start();
        const DownloadOutcome download =
            download_firmware(unit, settings.image_path, transfer_report());
        outcome.phases.write_ms = phase.elapsed();
        const AttemptVerdict written = download_verdict(download);
        take(written);
        // A cut ends the window's attempt at once; a unit still on the bus is read back first.
        if (download.cut())
            return judge_cut(download);
        if (written.ends)
            return conclude(written, tool_words_or_code(download));
        progress(JobPhase::waiting_for_return, -1);
        phase.restart();
        const bool back = wait_for_unit(unit, settings.return_wait_ms, settings.listing_log);
        outcome.phases.return_ms = phase.elapsed();
        const AttemptVerdict returned = return_verdict(
            back ? ReturnFinding::back : ReturnFinding::not_back, settings.return_wait_ms);
        if (returned.ends)
            return conclude(returned, download.leave_failed ? download.tool_words : QString());
        return check(true);
    }

    // A cut write says only that the tool broke off, not what the flash holds: a unit still on
    // the bus is read back, so that one whose flash holds the image anyway (its last blocks
    // held nothing but erased bytes) is told so; one that left the bus, or whose flash could
    // not be read, is told that it could not be read back.
    UnitOutcome judge_cut(const DownloadOutcome& download)
    {
        const ReadBackVerdict verdict =
            unit_listed(unit, settings.listing_log) ? read_back() : ReadBackVerdict::unread;
        const AttemptVerdict judged = cut_read_back_verdict(download, verdict);
        return conclude(judged,
                        judged.result == AttemptResult::cut ? download.tool_words : QString());
    }

    static QString tool_words_or_code(const DownloadOutcome& download)
    {
        if (!download.tool_words.isEmpty())
            return download.tool_words;
        return QStringLiteral("dfu-util ended with exit code %1").arg(download.exit_code);
    }

    // Reads the whole flash back; the unit holds the carried revision only when every byte
    // is the image's.
    UnitOutcome check(bool written)
    {
        const ReadBackVerdict verdict = read_back();
        return judge_read_back(verdict, protection_after(verdict), written);
    }

    // A read-back that failed or came short is no difference: no one saw the flash. Its detail
    // says why it brought no whole flash.
    UnitOutcome judge_read_back(ReadBackVerdict verdict, const StatusText& protection, bool written)
    {
        const bool unread = read_back_finding(verdict, protection) == ReadBackFinding::unread;
        return conclude(read_back_verdict(verdict, protection, written, settings.carried.revision),
                        unread ? read_back_failure : QString());
    }

    // After a read-back that did not match: whether the unit's option bytes keep the image from
    // its flash. Empty when they do not, or could not be read, or the flash matched.
    StatusText protection_after(ReadBackVerdict verdict) const
    {
        if (verdict == ReadBackVerdict::matches)
            return StatusText();
        const FlashProtection protection =
            read_flash_protection(unit, unit_files(settings.upload_root, unit).option_bytes);
        return StatusTexts::flash_protection(protection, QFileInfo(settings.image_path).size());
    }

    UnitOutcome fail_protected(const StatusText& text)
    {
        outcome.fix = text.shown_fix;
        return fail(text.shown_reason);
    }

    // The read-back's time is that of every read-back of the attempt, and its comparison that
    // of the last one.
    ReadBackVerdict read_back()
    {
        progress(JobPhase::reading_back, -1);
        // Beside the unit's identification files, in its own folder.
        const QString folder = QFileInfo(unit_files(settings.upload_root, unit).otp).path();
        const QString upload = folder + QLatin1Char('/') + file_name::uploaded_FW;
        QElapsedTimer phase;
        phase.start();
        const FlashReadBack read =
            read_back_firmware(unit, settings.image_path, upload, transfer_report());
        read_back_failure = read.why;
        outcome.phases.readback_ms =
            std::max<qint64>(outcome.phases.readback_ms, 0) + phase.elapsed();
        outcome.read_back = ImageComparison();
        // A read-back that broke off says nothing of the flash beyond where it ended.
        if (QFileInfo(upload).size() == QFileInfo(settings.image_path).size())
            outcome.read_back = compare_with_image(settings.image_path, upload);
        return read.verdict;
    }

    // The record's tool run and the revision after the step.
    void take(const AttemptVerdict& verdict)
    {
        if (verdict.tool_failed) {
            outcome.tool_exit_code = verdict.tool_exit_code;
            outcome.tool_words = verdict.tool_words;
        }
        outcome.revision_after = revision_after(verdict, outcome.revision_after,
                                                outcome.revision_before, settings.carried.revision);
    }

    // The end of the job by the verdict of its last step; detail is the tool's own words.
    UnitOutcome conclude(const AttemptVerdict& verdict, const QString& detail)
    {
        take(verdict);
        outcome.flash_differs = verdict.flash_differs;
        if (verdict.fix_told)
            outcome.fix = verdict.reason.shown_fix;
        outcome.cut = verdict.result == AttemptResult::cut;
        outcome.detail = detail;
        return end(unit_result(verdict.result), verdict.reason.shown_reason);
    }

    UnitOutcome fail(const QString& reason, const QString& detail = QString())
    {
        outcome.detail = detail;
        return end(UnitResult::failed, reason);
    }

    UnitOutcome end(UnitResult result, const QString& reason = QString())
    {
        outcome.result = result;
        outcome.reason = reason;
        outcome.seconds = double(timer.elapsed()) / 1000.0;
        return outcome;
    }

    const JobSettings& settings;
    const JobProgress progress;
    const UnitSelector unit;
    QElapsedTimer timer;
    UnitOutcome outcome;
    QString read_back_failure; // why the last read-back brought no whole flash
};

} // namespace

QString phase_name(JobPhase phase)
{
    switch (phase) {
    case JobPhase::waiting_for_place:
        return QStringLiteral("waiting for a free place");
    case JobPhase::identifying:
        return QStringLiteral("identifying");
    case JobPhase::erasing:
        return QStringLiteral("erasing");
    case JobPhase::writing:
        return QStringLiteral("writing");
    case JobPhase::writing_after_mismatch:
        return QStringLiteral("its flash differs from the image: writing it");
    case JobPhase::waiting_for_return:
        return QStringLiteral("waiting for the unit to come back");
    case JobPhase::reading_back:
        break;
    }
    return QStringLiteral("reading back");
}

UnitOutcome run_unit_job(const ListedUnit& unit, const JobSettings& settings,
                         const JobProgress& progress)
{
    const QString record = settings.records ? settings.records->begin(unit) : QString();
    UnitOutcome outcome = UnitJob(unit, settings, progress).run(unit);
    if (settings.records)
        settings.records->finish(record, outcome);
    advise_other_port(outcome, port_failures_in_a_row(unit, outcome, settings.records));
    return outcome;
}
