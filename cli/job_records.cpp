#include "cli/job_records.h"

#include "base/attempt_common.h"
#include "cli/cli_arguments.h"
#include "cli/console_output.h"
#include "cli/port_failures.h"
#include "device/fw_info.h"
#include "records/central_address.h"
#include "records/record_sender.h"
#include "records/record_store.h"

#include <QMutexLocker>
#include <QSysInfo>

namespace {

// How long the end of a run waits for the records of its last jobs to reach the server.
constexpr int sender_grace_ms = 3000;

AttemptResult attempt_result(const UnitOutcome& outcome)
{
    // The cut flag outranks the result: an outcome marked failed with cut set is recorded as cut.
    if (outcome.cut)
        return AttemptResult::cut;
    switch (outcome.result) {
    case UnitResult::upgraded:
        return AttemptResult::upgraded;
    case UnitResult::verified:
        return AttemptResult::verified;
    case UnitResult::refused:
        return AttemptResult::refused;
    case UnitResult::cut:
        return AttemptResult::cut;
    // Leaves the switch for the return below, which also takes any value that the cases do not
    // name.
    case UnitResult::failed:
        break;
    }
    return AttemptResult::failed;
}

} // namespace

JobRecords::JobRecords(std::unique_ptr<RecordStore> store, AttemptStart common)
    : store_(std::move(store)), common_(std::move(common))
{
    // A sender runs only if a central address is set. It is given the path, not this store, which
    // the jobs use under the mutex.
    if (store_ && store_->is_open() && !store_->setting(CentralAddress::setting_name).isEmpty()) {
        sender_ = std::make_unique<RecordSender>(store_->path());
        sender_->start();
    }
}

JobRecords::~JobRecords()
{
    if (sender_)
        sender_->stop(sender_grace_ms);
}

QString JobRecords::begin(const ListedUnit& unit)
{
    QMutexLocker lock(&mutex_);
    if (failed_ || !store_ || !store_->is_open())
        return {};
    // A copy, since common_ is shared by all the jobs and only the serial and the path differ from
    // unit to unit.
    AttemptStart start = common_;
    start.serial = unit.serial;
    start.bus_path = unit.path;
    if (!store_->begin(start)) {
        give_up();
        return {};
    }
    return start.id;
}

void JobRecords::finish(const QString& id, const UnitOutcome& outcome)
{
    QMutexLocker lock(&mutex_);
    // begin returns an empty id when it keeps no record, so a job can pass on what it got without
    // checking.
    if (id.isEmpty() || failed_)
        return;
    if (!store_->finish(id, attempt_end(outcome)))
        give_up();
    else if (sender_)
        sender_->notify();
}

int JobRecords::port_failures(const ListedUnit& unit)
{
    QMutexLocker lock(&mutex_);
    if (failed_)
        return -1;
    HistoryFilter filter;
    filter.serial = unit.serial;
    bool read = false;
    const QList<AttemptRecord> records = store_->records(filter, &read);
    return read ? port_failures_since_success(records, unit.path) : -1;
}

// Called with mutex_ already held. QMutex is not recursive, so locking it again here would block
// for good.
void JobRecords::give_up()
{
    failed_ = true;
    write_err(QStringLiteral("vfu: %1\n").arg(store_->error()).toUtf8());
}

AttemptEnd attempt_end(const UnitOutcome& outcome)
{
    AttemptEnd end;
    end.product = outcome.product;
    end.product_type = outcome.product_type;
    end.revision_before = outcome.revision_before;
    end.revision_after = outcome.revision_after;
    end.result = attempt_result(outcome);
    end.reason = outcome.reason;
    end.tool_exit_code = outcome.tool_exit_code;
    // When the tool left no words, the outcome's detail takes their place.
    end.tool_words = outcome.tool_words.isEmpty() ? outcome.detail : outcome.tool_words;
    // Without a read-back both fields keep their initial values, so that no comparison is claimed
    // that was not made.
    if (outcome.read_back.read) {
        end.readback_sha256 = QString::fromLatin1(outcome.read_back.sha256);
        end.first_difference = outcome.read_back.first_difference;
    }
    end.phases = outcome.phases;
    return end;
}

std::unique_ptr<JobRecords> open_job_records(const CliRequest& request, const FW_Info& carried)
{
    if (request.has(QStringLiteral("--simulator")))
        return nullptr;
    // The bench is the host unless --station names it.
    const QVariant named = request.options.value(QStringLiteral("--station"));
    const QString station = named.isValid() ? named.toString() : QSysInfo::machineHostName();
    auto store = std::make_unique<RecordStore>();
    if (!store->open()) {
        write_err(QStringLiteral("vfu: %1\n").arg(store->error()).toUtf8());
        return nullptr;
    }
    return std::make_unique<JobRecords>(
        std::move(store),
        attempt_common(QStringLiteral("vfu"), QStringLiteral(VFU_VERSION), carried, station,
                       request.options.value(QStringLiteral("--operator")).toString()));
}
