#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// Which units a watching bench takes. A unit is taken once per round on the bus, a round lasting
// from its plugging in until it leaves the bus; the leave and the return that its write brings
// about belong to its job and start no round. Listings run while jobs end, so every listing
// has a ticket: only a listing begun after a job's end may close that unit's round.
class UnitRounds
{
public:
    // Call before listing the bus; the ticket goes with that listing.
    int begin_listing() { return ++last_ticket; }

    // The serials of a listing; returns those that are due, in the listing's order: neither in
    // work nor dealt with in their round.
    QStringList due(const QStringList& listed, int ticket);

    void start(const QString& serial) { working.insert(serial); }
    // The job on the unit has ended; gone: the unit left the bus meanwhile, so its round is over
    // and its return starts a new one.
    void end(const QString& serial, bool gone);
    int working_count() const { return working.size(); }

private:
    int last_ticket = 0;
    QSet<QString> working;
    QHash<QString, int> dealt; // each with the last ticket handed out when its job ended
};
