#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Sends the records that wait in the local store to the central store, in a thread of its own,
// so that neither a unit job nor the window ever waits for the network. The local file is the
// outbox: a record is noted as sent only once the server has it, so whatever is not sent when
// the program ends (the server down, the network gone) waits there for the next run. While
// the server cannot be reached it tries again after 1 s, then 2 s, and so on up to a minute,
// and says so once per outage on the log.
class RecordSender
{
public:
    // records_path: the local store's file, which the sender opens in its own thread; where
    // records go is read from its settings at every round, so a change made by the other
    // program takes effect too.
    explicit RecordSender(QString records_path);
    // Ends the thread without a last try.
    ~RecordSender();
    RecordSender(const RecordSender&) = delete;
    RecordSender& operator=(const RecordSender&) = delete;

    void start();
    // A record has ended: send it soon.
    void notify();
    // A last try, with at most grace_ms to make its connection, then the thread ends. It waits
    // for a send in progress, which the connection's timeouts bound.
    void stop(int grace_ms);

private:
    void run();
    // Waits until notified, stopped or delay has passed; false once stopped.
    bool wait(std::chrono::milliseconds delay);

    const QString path;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable woken;
    bool notified = false;
    bool stopping = false;
    bool last_try = false;
    int grace_s = 0;
};
