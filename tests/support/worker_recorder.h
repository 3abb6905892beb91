#pragma once

// Test support: records every signal of a worker, by short name, in the order of emission.
// The recording runs directly in the worker thread, so the order is exact.

#include "worker/sm_a.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

class WorkerRecorder
{
public:
    explicit WorkerRecorder(SM_A* worker)
    {
        add(worker, &SM_A::sig_NoDevConn, "NoDevConn");
        add(worker, &SM_A::sig_DevConn, "DevConn");
        add(worker, &SM_A::sig_scanning, "scanning");
        add(worker, &SM_A::sig_readingInfo, "readingInfo");
        add(worker, &SM_A::sig_FwDownloading, "FwDownloading");
        add(worker, &SM_A::sig_FwDownloaded, "FwDownloaded");
        add(worker, &SM_A::sig_FwUploading, "FwUploading");
        add(worker, &SM_A::sig_FwUploadedDiffers, "FwUploadedDiffers");
        add(worker, &SM_A::sig_FwUploadedMatches, "FwUploadedMatches");
        add(worker, &SM_A::sig_A0_entered, "A0");
        add(worker, &SM_A::sig_A1_entered, "A1");
        add(worker, &SM_A::sig_A2_entered, "A2");
        add(worker, &SM_A::sig_A4_entered, "A4");
        add(worker, &SM_A::sig_A5_entered, "A5");
        add(worker, &SM_A::sig_A6_entered, "A6");
        add(worker, &SM_A::sig_A7_entered, "A7");
        QObject::connect(worker, &SM_A::sig_DeviceError, [this](const QString& message) {
            record("DeviceError");
            QMutexLocker lock(&mutex);
            errors << message;
        });
    }

    QStringList names()
    {
        QMutexLocker lock(&mutex);
        return unshared(recorded);
    }
    QStringList error_messages()
    {
        QMutexLocker lock(&mutex);
        return unshared(errors);
    }
    int count(const QString& name) { return names().count(name); }
    int size() { return names().size(); }
    // The names recorded from position on.
    QStringList since(int position) { return names().mid(position); }

private:
    // A copy with a list block of its own. A plain copy shares the block: the test thread
    // would drop its reference outside the lock while the worker, under the lock, checks the
    // count with a relaxed load and then grows the block in place. Nothing orders the two
    // (ThreadSanitizer reports it), so the block never crosses threads.
    static QStringList unshared(const QStringList& list)
    {
        QStringList copy = list;
        copy.detach();
        return copy;
    }

    void add(SM_A* worker, void (SM_A::*signal)(), const char* name)
    {
        QObject::connect(worker, signal, [this, name] { record(name); });
    }
    void record(const char* name)
    {
        QMutexLocker lock(&mutex);
        recorded << QString::fromLatin1(name);
    }

    QMutex mutex;
    QStringList recorded;
    QStringList errors;
};
