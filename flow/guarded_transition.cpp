/*
 * Narrows a signal transition by a condition evaluated when the signal is handled.
 */
#include "flow/guarded_transition.h"

GuardedTransition::GuardedTransition(const QObject* sender, const char* signal, Guard guard)
    : QSignalTransition(sender, signal), guard(std::move(guard))
{
}

bool GuardedTransition::eventTest(QEvent* event)
{
    if (!QSignalTransition::eventTest(event))
        return false;
    // The guard must be set: calling an empty std::function throws.
    return guard();
}
