#include "app/stop_signals.h"

// This platform has no stop signals that could be caught here.
StopSignals::StopSignals(QObject* parent) : QObject(parent) {}

StopSignals::~StopSignals() = default;

void StopSignals::read_pending() {}
