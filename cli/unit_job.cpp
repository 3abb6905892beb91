#include "cli/unit_job.h"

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
        if (verdict == ReadBackVerdict::matches)
            return end(UnitResult::verified);
        const StatusText protection = protection_found();
        if (!protection.isEmpty()) {
            outcome.revision_after = outcome.revision_before;
            outcome.flash_differs = verdict == ReadBackVerdict::differs;
            return fail_protected(protection);
        }
        if (verdict == ReadBackVerdict::unread)
            return not_read_back(false);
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
        if (download.exit_code != 0) {
            outcome.tool_exit_code = download.exit_code;
            outcome.tool_words = download.tool_words;
        }
        if (download.cut())
            return judge_cut(download);
        if (!download.complete()) {
            // Nothing of the flash was touched: the unit holds what it held.
            outcome.revision_after = outcome.revision_before;
            return fail(StatusTexts::not_written().shown_reason, tool_words_or_code(download));
        }
        progress(JobPhase::waiting_for_return, -1);
        phase.restart();
        const bool back = wait_for_unit(unit, settings.return_wait_ms);
        outcome.phases.return_ms = phase.elapsed();
        if (!back)
            return fail(QStringLiteral("The unit did not come back on the bus within %1 s after "
                                       "the write. Disconnect it, start it in its bootloader "
                                       "again and verify it.")
                            .arg(settings.return_wait_ms / 1000),
                        download.leave_failed ? download.tool_words : QString());
        return check(true);
    }

    // A cut write says only that the tool broke off, not what the flash holds: a unit still on
    // the bus is read back, so that one whose flash holds the image anyway (its last blocks
    // held nothing but erased bytes) is told so; one that left the bus, or whose flash could
    // not be read, is told that it could not be read back.
    UnitOutcome judge_cut(const DownloadOutcome& download)
    {
        const ReadBackVerdict verdict = unit_listed(unit) ? read_back() : ReadBackVerdict::unread;
        if (verdict == ReadBackVerdict::matches)
            return end(UnitResult::upgraded);
        outcome.cut = true;
        if (verdict == ReadBackVerdict::unread)
            return fail(StatusTexts::upgrade_cut_unread().shown_reason, download.tool_words);
        outcome.flash_differs = true;
        const StatusText told = download.end == DownloadEnd::erase_failed
                                    ? StatusTexts::erase_failed()
                                    : StatusTexts::upgrade_cut();
        return fail(told.shown_reason, download.tool_words);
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
        if (verdict == ReadBackVerdict::matches)
            return end(written ? UnitResult::upgraded : UnitResult::verified);
        // What a unit that was not written holds is what it held before.
        if (!written)
            outcome.revision_after = outcome.revision_before;
        outcome.flash_differs = verdict == ReadBackVerdict::differs;
        const StatusText protection = protection_found();
        if (!protection.isEmpty())
            return fail_protected(protection);
        if (verdict == ReadBackVerdict::unread)
            return not_read_back(written);
        return fail(StatusTexts::verification_failed(settings.carried.revision).shown_reason);
    }

    // After a read-back that failed: whether the unit's option bytes keep the image from its
    // flash. Empty when they do not, or could not be read.
    StatusText protection_found() const
    {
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
        if (read.verdict == ReadBackVerdict::matches)
            outcome.revision_after = settings.carried.revision;
        return read.verdict;
    }

    // A read-back that failed or came short is no difference: no one saw the flash. What a unit
    // that was not written holds is still what its identification read.
    UnitOutcome not_read_back(bool written)
    {
        if (!written)
            outcome.revision_after = outcome.revision_before;
        outcome.fix = StatusTexts::read_back_failed().shown_fix;
        return fail(StatusTexts::read_back_failed().shown_reason, read_back_failure);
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
        outcome.seconds = timer.elapsed() / 1000.0;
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
