#pragma once

#include <QDateTime>

// Whether the process with that id runs and was started no later than began_by (its attempt's
// start): after a reboot or a long run, the id of a process that died may belong to another
// one, which must not keep its unfinished attempt "running" for ever. A process of another
// user counts as running.
bool process_alive(qint64 pid, const QDateTime& began_by);
