// The central store of the Windows build: Qt's PostgreSQL driver needs PostgreSQL's client
// library (libpq), which that build does not carry. It reaches no server and says why; the
// records stay in the local store, where vfu history reads them.
#include "records/central_store.h"

namespace {

const QString cause = QStringLiteral("the Windows build cannot reach a PostgreSQL server: it does "
                                     "not carry PostgreSQL's client library (libpq)");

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
