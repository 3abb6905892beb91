/*
 * Moves serials from working to dealt when jobs end, and drops them once a later listing lacks
 * them.
 */
#include "cli/unit_rounds.h"

QStringList UnitRounds::due(const QStringList& listed, int ticket)
{
    // Job ended at ticket 5: listing 5 may predate it, so only 6 onward can erase.
    for (auto it = dealt.begin(); it != dealt.end();) {
        if (it.value() < ticket && !listed.contains(it.key()))
            it = dealt.erase(it);
        else
            ++it;
    }
    QStringList due;
    for (const QString& serial : listed) {
        if (!working.contains(serial) && !dealt.contains(serial))
            due << serial;
    }
    return due;
}

void UnitRounds::end(const QString& serial, bool gone)
{
    working.remove(serial);
    if (gone)
        dealt.remove(serial);
    else
        dealt.insert(serial, last_ticket);
}
