#include "app/window_records.h"

#include "base/status_texts.h"
#include "device/image_comparison.h"
#include "records/record_sender.h"
#include "records/record_store.h"
#include "worker/sm_a.h"

#include <QDebug>

#include <utility>

namespace {

const QString written_again = QStringLiteral("The unit was written again before it was read back.");
const QString did_not_come_back =
    QStringLiteral("The unit did not come back after the write; another unit was connected.");
const QString program_ended = QStringLiteral("The program ended before the unit was read back.");

} // namespace

WindowRecords::WindowRecords(SM_A* worker, QString firmwarePath, QString uploadPath,
                             AttemptStart common, std::unique_ptr<RecordStore> store,
                             RecordSender* sender)
    : worker(worker), firmware_path(std::move(firmwarePath)), upload_path(std::move(uploadPath)),
      common(std::move(common)), store(std::move(store)), sender(sender)
{
    // Direct: the receivers run in the worker's thread, between its steps.
    const auto direct = Qt::DirectConnection;
    connect(
        worker, &SM_A::sig_readingInfo, this, [this] { identifying(); }, direct);
    connect(
        worker, &SM_A::sig_DevConn, this, [this] { identified(); }, direct);
    connect(
        worker, &SM_A::sig_FwDownloading, this, [this] { downloading(); }, direct);
    connect(
        worker, &SM_A::sig_FwDownloaded, this, [this] { downloaded(); }, direct);
    connect(
        worker, &SM_A::sig_FwUploading, this, [this] { reading_back(); }, direct);
    connect(
        worker, &SM_A::sig_FwUploadedMatches, this, [this] { read_back(true); }, direct);
    connect(
        worker, &SM_A::sig_FwUploadedDiffers, this, [this] { read_back(false); }, direct);
    connect(
        worker, &SM_A::sig_FlashProtected, this,
        [this](const StatusText& text) { protection_reason = text.english_reason; }, direct);
    connect(
        worker, &SM_A::sig_FwUploadFailed, this, [this] { not_read_back(); }, direct);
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

void WindowRecords::identified()
{
    identify_ms = identify_timer.isValid() ? identify_timer.elapsed() : -1;
    identified_info = worker->current_device_info();
    if (stage != Stage::waiting_for_return)
        return;
    if (worker->unit_serial() != serial) {
        finish(AttemptResult::failed, did_not_come_back);
        return;
    }
    end.phases.return_ms = phase_timer.elapsed();
    end.revision_after = identified_info.FW_revision;
    // The worker tells a protection at the unit's return only when its header is not the image:
    // the write has failed, whatever the flow does with the unit next.
    if (!protection_reason.isEmpty())
        finish(AttemptResult::failed, std::exchange(protection_reason, QString()));
}

void WindowRecords::downloading()
{
    if (stage != Stage::none)
        finish(AttemptResult::failed, written_again);
    written = true;
    begin();
    stage = Stage::writing;
}

void WindowRecords::downloaded()
{
    if (stage != Stage::writing)
        return;
    end.phases.write_ms = phase_timer.elapsed();
    const DownloadOutcome outcome = worker->last_download_outcome();
    if (outcome.exit_code != 0) {
        end.tool_exit_code = outcome.exit_code;
        end.tool_words = outcome.tool_words;
    }
    if (outcome.cut()) {
        end.revision_after.clear();
        const StatusText told = outcome.end == DownloadEnd::erase_failed
                                    ? StatusTexts::erase_failed()
                                    : StatusTexts::upgrade_cut();
        finish(AttemptResult::cut, told.english_reason);
        return;
    }
    if (!outcome.complete()) {
        end.revision_after = end.revision_before;
        finish(AttemptResult::failed, StatusTexts::not_written().english_reason);
        return;
    }
    stage = Stage::waiting_for_return;
    phase_timer.start();
}

void WindowRecords::reading_back()
{
    if (stage == Stage::none) {
        written = false;
        begin();
    }
    stage = Stage::reading_back;
    phase_timer.start();
}

void WindowRecords::read_back(bool matches)
{
    if (stage != Stage::reading_back)
        return;
    end.phases.readback_ms = phase_timer.elapsed();
    const ImageComparison comparison = compare_with_image(firmware_path, upload_path);
    if (comparison.read) {
        end.readback_sha256 = QString::fromLatin1(comparison.sha256);
        end.first_difference = comparison.first_difference;
    }
    if (matches) {
        end.revision_after = common.carried_revision;
        finish(written ? AttemptResult::upgraded : AttemptResult::verified);
        return;
    }
    if (!written)
        end.revision_after = end.revision_before;
    const QString reason =
        protection_reason.isEmpty()
            ? StatusTexts::verification_failed(common.carried_revision).english_reason
            : protection_reason;
    protection_reason.clear();
    finish(AttemptResult::failed, reason);
}

// A read-back that failed or came short: no comparison, and no claim of what the flash holds.
void WindowRecords::not_read_back()
{
    if (stage != Stage::reading_back)
        return;
    end.phases.readback_ms = phase_timer.elapsed();
    if (!written)
        end.revision_after = end.revision_before;
    const QString reason = protection_reason.isEmpty()
                               ? StatusTexts::read_back_failed().english_reason
                               : protection_reason;
    protection_reason.clear();
    finish(AttemptResult::failed, reason);
}

void WindowRecords::begin()
{
    serial = worker->unit_serial();
    protection_reason.clear(); // a protection found for an earlier attempt is not this one's
    end = AttemptEnd();
    end.product = identified_product(identified_info);
    end.product_type = identified_type_byte(identified_info);
    end.revision_before = identified_info.FW_revision;
    end.phases.identify_ms = identify_ms;
    phase_timer.start();
    id.clear();
    if (!store_ready())
        return;
    AttemptStart start = common;
    start.serial = serial;
    if (store->begin(start)) {
        id = start.id;
        return;
    }
    store_failed = true;
    qWarning().noquote() << store->error();
}

void WindowRecords::finish(AttemptResult result, const QString& reason)
{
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
