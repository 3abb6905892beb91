// The store of a build without SQLite: it opens nothing and keeps nothing, and says so.
#include "records/record_store.h"

namespace {

// error() and error_detail() both build on this text, so they differ only in the words that
// error() puts before it.
const QString cause = QStringLiteral("this build of the program has no database for them");

} // namespace

bool RecordStore::available()
{
    return false;
}

// Empty, so a store made with the default argument has an empty path() too.
QString RecordStore::default_path()
{
    return QString();
}

RecordStore::RecordStore(QString path) : file(std::move(path)) {}

RecordStore::~RecordStore() = default;

QString RecordStore::path() const
{
    return file;
}

// Leaves no state behind: error() gives its fixed text whether or not this was called.
bool RecordStore::open()
{
    return false;
}

bool RecordStore::is_open() const
{
    return false;
}

QString RecordStore::error() const
{
    return QStringLiteral("Records are not kept: ") + cause;
}

QString RecordStore::error_detail() const
{
    return cause;
}

// The start stays as the caller passed it; no id, time or station is filled in.
bool RecordStore::begin(AttemptStart&)
{
    return false;
}

bool RecordStore::finish(const QString&, const AttemptEnd&)
{
    return false;
}

bool RecordStore::mark_sent(const QString&)
{
    return false;
}

bool RecordStore::mark_sent(const QStringList&)
{
    return false;
}

QList<AttemptRecord> RecordStore::waiting(bool* ok) const
{
    if (ok)
        *ok = false;
    return {};
}

bool RecordStore::set_setting(const QString&, const QString&)
{
    return false;
}

QString RecordStore::setting(const QString&, bool* ok) const
{
    // Both a failed read and a setting that was never set give an empty string; only *ok tells
    // them apart.
    if (ok)
        *ok = false;
    return {};
}

QList<AttemptRecord> RecordStore::records(const HistoryFilter&, bool* ok) const
{
    if (ok)
        *ok = false;
    return {};
}
