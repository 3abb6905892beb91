#pragma once

#include <QSignalTransition>

#include <functional>

// A signal transition that fires only when its guard agrees. The guard is asked only for the
// transition's own signal.
class GuardedTransition : public QSignalTransition
{
public:
    using Guard = std::function<bool()>;

    GuardedTransition(const QObject* sender, const char* signal, Guard guard);

protected:
    bool eventTest(QEvent* event) override;

private:
    Guard guard;
};
