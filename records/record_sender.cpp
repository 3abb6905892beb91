#include "records/record_sender.h"

#include "records/central_address.h"
#include "records/central_store.h"
#include "records/record_store.h"

#include <QtGlobal>

#include <algorithm>
#include <memory>

namespace {

constexpr std::chrono::milliseconds first_retry{1000};
constexpr std::chrono::milliseconds longest_retry{60000};
// Without a record ending, the settings and the file (which the other program writes too) are
// looked at again after this long.
constexpr std::chrono::milliseconds idle_round{60000};

} // namespace

RecordSender::RecordSender(QString records_path) : path(std::move(records_path)) {}

RecordSender::~RecordSender()
{
    stop(0);
}

void RecordSender::start()
{
    if (!thread.joinable())
        thread = std::thread([this] { run(); });
}

void RecordSender::notify()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        notified = true;
    }
    woken.notify_one();
}

void RecordSender::stop(int grace_ms)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        last_try = grace_ms > 0;
        grace_s = std::max(1, (grace_ms + 999) / 1000);
    }
    woken.notify_one();
    if (thread.joinable())
        thread.join();
}

bool RecordSender::wait(std::chrono::milliseconds delay)
{
    std::unique_lock<std::mutex> lock(mutex);
    woken.wait_for(lock, delay, [this] { return notified || stopping; });
    notified = false;
    return !stopping;
}

void RecordSender::run()
{
    RecordStore local(path);
    QString address_text;
    CentralAddress address;
    std::unique_ptr<CentralStore> central;
    bool outage = false;
    std::chrono::milliseconds retry = first_retry;
    for (;;) {
        bool last = false;
        int last_grace_s = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping && !last_try)
                return;
            last = stopping;
            last_grace_s = grace_s;
        }
        // The programs say themselves when the file cannot serve; the sender only waits for
        // it to.
        const QString text = local.is_open() || local.open()
                                 ? local.setting(CentralAddress::setting_name)
                                 : QString();
        if (text != address_text) {
            address_text = text;
            central.reset();
            outage = false;
            QString error;
            if (!text.isEmpty() && CentralAddress::parse(text, &address, &error))
                central = std::make_unique<CentralStore>(address, last ? last_grace_s : 5);
            else if (!text.isEmpty())
                qWarning("Records are not sent: %s", qUtf8Printable(error));
        } else if (last && outage && central) {
            // The server was down: the last try's connection may take only the grace.
            central = std::make_unique<CentralStore>(address, last_grace_s);
        }
        bool failed = false;
        if (central) {
            if (central->send_waiting(local) < 0) {
                failed = true;
                if (!outage)
                    qWarning("Records are not sent to %s: %s", qUtf8Printable(address.text()),
                             qUtf8Printable(central->error()));
                outage = true;
            } else {
                outage = false;
                retry = first_retry;
            }
        }
        if (last)
            return;
        if (!wait(failed ? retry : idle_round)) {
            // Stopped: once more round for the last try, if one was asked for.
            continue;
        }
        if (failed)
            retry = std::min(retry * 2, longest_retry);
    }
}
