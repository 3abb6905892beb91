// The central store of a build without Qt's SQL module: it reaches no server, and says so.
#include "records/central_store.h"

namespace {

const QString cause = QStringLiteral("this build of the program has no database driver for it");

} // namespace

bool CentralStore::available(QString* why)
{
    if (why)
        *why = cause;
    return false;
}

CentralStore::CentralStore(CentralAddress address, int timeout_s)
    : address(std::move(address)), timeout_s(timeout_s)
{
}

CentralStore::~CentralStore() = default;

bool CentralStore::send(const QList<AttemptRecord>&)
{
    return fail(cause);
}

int CentralStore::send_waiting(RecordStore&)
{
    fail(cause);
    return -1;
}

bool CentralStore::fail(const QString& why)
{
    failure = why;
    return false;
}
