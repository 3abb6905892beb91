#pragma once

#include "cli/unit_outcome.h"
#include "dfu/dfu_commands.h"
#include "records/attempt_record.h"

#include <QMutex>
#include <QString>

#include <memory>

class RecordSender;
class RecordStore;
struct CliRequest;
struct FW_Info;

// The records of vfu's unit jobs, one for each job. Its start is written when the job starts,
// so that a job cut short by a crash, a kill or a power cut still shows, as interrupted.
// Several jobs write at once, each from its own thread. When records go centrally as well, a
// sender of their own takes each one there as its job ends; the run waits a few seconds for it
// at its end, and what it could not send waits in the file for the next run.
class JobRecords
{
public:
    // common holds what every record of the run shares; a store that is not open records
    // nothing.
    JobRecords(std::unique_ptr<RecordStore> store, AttemptStart common);
    ~JobRecords();

    // Writes the start of a job's record; its id, or empty when records are not kept.
    QString begin(const ListedUnit& unit);
    void finish(const QString& id, const UnitOutcome& outcome);
    // How many attempts in a row at the unit's place on this station the connection broke off
    // (port_failures_since_success); -1 when the records cannot tell.
    int port_failures(const ListedUnit& unit);

private:
    // The first failure is said once; the work on the units goes on without records.
    void give_up();

    std::unique_ptr<RecordStore> store_;
    std::unique_ptr<RecordSender> sender_;
    const AttemptStart common_;
    QMutex mutex_;
    bool failed_ = false;
};

// The end of a job's record, from how the job ended.
AttemptEnd attempt_end(const UnitOutcome& outcome);

// This run's records, in the user's store. When the store cannot be opened, standard error
// says why and the units are worked on without records. The simulator's units are not real:
// they keep no records.
std::unique_ptr<JobRecords> open_job_records(const CliRequest& request, const FW_Info& carried);
