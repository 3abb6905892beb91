/*
 * Keeps one record per attempt on a unit, driven by the worker's signals as a small state machine.
 * A download, or a read-back with no attempt open, calls begin(), which resets the fields and
 * opens the store's record. The steps that follow fill end with durations, revisions and the
 * read-back's hash, and pass their verdicts to take(), which calls finish() once a verdict ends
 * the attempt. The handlers for a return, a problem, a download's end and a read-back's verdict
 * leave the record alone when the stage is not theirs.
 */
#include "app/window_records.h"

#include "base/attempt_steps.h"
#include "base/status_texts.h"
#include "base/upgrade_timing.h"
#include "device/image_comparison.h"
#include "records/record_sender.h"
#include "records/record_store.h"
#include "worker/sm_a.h"

#include <QDebug>

#include <utility>

namespace {

const QString written_again = QStringLiteral("The unit was written again before it was read back.");
const QString program_ended = QStringLiteral("The program ended before the unit was read back.");

} // namespace

WindowRecords::WindowRecords(SM_A* worker, QString firmware_path, QString upload_path,
                             AttemptStart common, std::unique_ptr<RecordStore> store,
                             RecordSender* sender)
    : firmware_path(std::move(firmware_path)), upload_path(std::move(upload_path)),
      common(std::move(common)), store(std::move(store)), sender(sender)
{
    // Direct: the receivers run in the worker's thread, between its steps.
    const auto direct = Qt::DirectConnection;
    // Each handler finishes before the worker's emit returns, so durations are taken at the step
    // itself and the uploaded file is compared before the worker goes on; queued connections would
    // lose both.
    connect(
        worker, &SM_A::sig_readingInfo, this, [this] { identifying(); }, direct);
    connect(
        worker, &SM_A::sig_UnitIdentified, this,
        [this](const IdentifiedUnit& unit) { identified(unit); }, direct);
    connect(
        worker, &SM_A::sig_ProblemChanged, this,
        [this](UnitProblem problem, const QString& detail) { problem_found(problem, detail); },
        direct);
    connect(
        worker, &SM_A::sig_FwDownloading, this, [this] { downloading(); }, direct);
    connect(
        worker, &SM_A::sig_DownloadEnded, this,
        [this](const DownloadOutcome& outcome) { downloaded(outcome); }, direct);
    connect(
        worker, &SM_A::sig_FwUploading, this, [this] { reading_back(); }, direct);
    connect(
        worker, &SM_A::sig_FwUploadedMatches, this, [this] { read_back(ReadBackVerdict::matches); },
        direct);
    connect(
        worker, &SM_A::sig_FwUploadedDiffers, this, [this] { read_back(ReadBackVerdict::differs); },
        direct);
    connect(
        worker, &SM_A::sig_FlashProtected, this,
        [this](const StatusText& text) { protection = text; }, direct);
    connect(
        worker, &SM_A::sig_FwUploadFailed, this, [this] { read_back(ReadBackVerdict::unread); },
        direct);
}

WindowRecords::~WindowRecords()
{
    if (stage != Stage::none)
        finish(AttemptResult::interrupted, program_ended);
}

void WindowRecords::identifying()
{
    identify_timer.start();
}

void WindowRecords::identified(const IdentifiedUnit& unit)
{
    // -1 stands for an identification whose start was never signalled. The value is kept, so a
    // second attempt without a new identification records the same duration.
    identify_ms = identify_timer.isValid() ? identify_timer.elapsed() : -1;
    identified_serial = unit.serial;
    identified_info = unit.info;
    if (stage != Stage::waiting_for_return)
        return;
    // serial was fixed by begin(), while unit is whichever one was identified just now; comparing
    // them keeps another unit's read-back out of this record.
    const AttemptVerdict returned =
        return_verdict(unit.serial == serial ? ReturnFinding::back : ReturnFinding::another_unit,
                       unit_return_wait_ms);
    if (returned.ends) {
        take(returned);
        return;
    }
    // phase_timer was restarted when the download ended: a write of 40 s and a return 5 s later
    // give write_ms 40000 and return_ms about 5000.
    end.phases.return_ms = phase_timer.elapsed();
    end.revision_after = unit.info.FW_revision;
    // The worker tells a protection at the unit's return only when its header is not the image:
    // the write has failed, whatever the flow does with the unit next.
    if (!protection.isEmpty())
        finish(AttemptResult::failed, std::exchange(protection, StatusText()).english_reason);
}

// A written unit that comes back and cannot be identified (its uploads fail, or read protection
// refuses them) ends its attempt: nothing will read it back until it is connected again.
void WindowRecords::problem_found(UnitProblem problem, const QString& detail)
{
    if (stage != Stage::waiting_for_return)
        return;
    if (problem != UnitProblem::unit_unreadable && problem != UnitProblem::read_protected)
        return;
    // Set before take(), which may finish the attempt and store end as it then stands.
    end.phases.return_ms = phase_timer.elapsed();
    take(unreadable_return_verdict(StatusTexts::problem(problem, detail)));
}

void WindowRecords::downloading()
{
    // The open record must be closed before begin(), which clears id and end and would leave it
    // without a result.
    if (stage != Stage::none)
        finish(AttemptResult::failed, written_again);
    written = true;
    begin();
    stage = Stage::writing;
}

void WindowRecords::downloaded(const DownloadOutcome& outcome)
{
    if (stage != Stage::writing)
        return;
    end.phases.write_ms = phase_timer.elapsed();
    // This local verdict hides the member flag written, which stays true for read_back() to use.
    const AttemptVerdict written = download_verdict(outcome);
    take(written);
    if (written.ends)
        return;
    stage = Stage::waiting_for_return;
    phase_timer.start();
}

void WindowRecords::reading_back()
{
    // No open attempt means that the unit is only being verified. After a write the stage is
    // waiting_for_return, and the read-back continues that same record.
    if (stage == Stage::none) {
        written = false;
        begin();
    }
    stage = Stage::reading_back;
    phase_timer.start();
}

void WindowRecords::read_back(ReadBackVerdict verdict)
{
    if (stage != Stage::reading_back)
        return;
    end.phases.readback_ms = phase_timer.elapsed();
    // A read-back that failed or came short: no comparison, and no claim of what the flash holds.
    if (verdict != ReadBackVerdict::unread) {
        // When the comparison could not read its files, the hash and first difference keep the
        // defaults that begin() gave them.
        const ImageComparison comparison = compare_with_image(firmware_path, upload_path);
        if (comparison.read) {
            end.readback_sha256 = QString::fromLatin1(comparison.sha256);
            end.first_difference = comparison.first_difference;
        }
    }
    // Judged while protection still holds its text, since the lines below clear it.
    const AttemptVerdict judged =
        read_back_verdict(verdict, protection, written, common.carried_revision);
    // The protection found explains the one check that failed after it.
    if (verdict != ReadBackVerdict::matches)
        protection = StatusText();
    take(judged);
}

void WindowRecords::take(const AttemptVerdict& verdict)
{
    if (verdict.tool_failed) {
        end.tool_exit_code = verdict.tool_exit_code;
        end.tool_words = verdict.tool_words;
    }
    // The value already in end goes in as well: identified() may have put there the revision that
    // the returned unit reported.
    end.revision_after =
        revision_after(verdict, end.revision_after, end.revision_before, common.carried_revision);
    if (verdict.ends)
        finish(verdict.result, verdict.reason.english_reason);
}

void WindowRecords::begin()
{
    // A copy, because identified_serial changes as soon as another unit is identified while this
    // attempt is still open.
    serial = identified_serial;
    protection = StatusText(); // a protection found for an earlier attempt is not this one's
    end = AttemptEnd();
    end.product = identified_product(identified_info);
    end.product_type = identified_type_byte(identified_info);
    end.revision_before = identified_info.FW_revision;
    end.phases.identify_ms = identify_ms;
    phase_timer.start();
    // An empty id tells finish() that the store holds no record; the stages still run their course
    // without one.
    id.clear();
    if (!store_ready())
        return;
    AttemptStart start = common;
    start.serial = serial;
    if (store->begin(start)) {
        id = start.id;
        return;
    }
    // Never reset, so the first store failure ends record keeping for this object's lifetime and
    // is logged just once.
    store_failed = true;
    qWarning().noquote() << store->error();
}

void WindowRecords::finish(AttemptResult result, const QString& reason)
{
    // Comes before the early return, so that an attempt without a record is closed too.
    stage = Stage::none;
    if (id.isEmpty() || store_failed)
        return;
    end.result = result;
    end.reason = reason;
    if (!store->finish(id, end)) {
        store_failed = true;
        qWarning().noquote() << store->error();
    } else if (sender) {
        sender->notify();
    }
    id.clear();
}

// Without a store this returns false silently; a store that fails to open is logged and not tried
// again.
bool WindowRecords::store_ready()
{
    if (store_failed || !store)
        return false;
    if (store->is_open())
        return true;
    if (store->open())
        return true;
    store_failed = true;
    qWarning().noquote() << store->error();
    return false;
}
