#include "worker/sm_a.h"

#include "device/whole_file.h"
#include "dfu/device_operations.h"
#include "dfu/dfu_commands.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutexLocker>

bool first_pass = true;

SM_A::SM_A(const QString& firmware_path, const QString& upload_path,
           const IdentificationFiles& identification_files, QObject* parent)
    : QThread(parent), firmware_path(firmware_path), upload_path(upload_path),
      identification_files(identification_files)
{
    // They cross to the GUI thread.
    qRegisterMetaType<UnitProblem>();
    qRegisterMetaType<DownloadOutcome>();
    qRegisterMetaType<StatusText>();
    qRegisterMetaType<IdentifiedUnit>();
    qDebug() << "SM_A created";
}

SM_A::~SM_A()
{
    request_stop();
    qDebug() << "SM_A: Waiting in dtor";
    wait();
}

void SM_A::set_request(int value)
{
    QMutexLocker lock(&mutex);
    request = value;
}

int SM_A::get_request()
{
    QMutexLocker lock(&mutex);
    return request;
}

void SM_A::request_stop()
{
    QMutexLocker lock(&mutex);
    stop_flag = true;
    stop_wake.wakeAll();
}

// Sleeps up to ms, or less when a stop is requested, so that a stop never waits for a poll
// period to pass. Returns false when a stop has been requested.
bool SM_A::pause(unsigned long ms)
{
    QMutexLocker lock(&mutex);
    QDeadlineTimer deadline(static_cast<qint64>(ms));
    while (!stop_flag && stop_wake.wait(&mutex, deadline)) {
    }
    return !stop_flag;
}

bool SM_A::stop_requested()
{
    QMutexLocker lock(&mutex);
    return stop_flag;
}

bool SM_A::download_in_progress()
{
    QMutexLocker lock(&mutex);
    return downloading;
}

DeviceInfo SM_A::current_device_info()
{
    QMutexLocker lock(&mutex);
    return device_info;
}

void SM_A::run()
{
    Step step = Step::A0;
    while (step != Step::end) {
        switch (step) {
        case Step::A0:
            step = enter_A0();
            break;
        case Step::A1:
            step = enter_A1();
            break;
        case Step::A2:
            step = enter_A2();
            break;
        case Step::A4:
            step = enter_A4();
            break;
        case Step::A7:
            step = enter_A7();
            break;
        case Step::end:
            break;
        }
    }
}

SM_A::Step SM_A::enter_A0()
{
    emit sig_A0_entered();
    last_serial.clear();
    return Step::A1;
}

SM_A::Step SM_A::enter_A1()
{
    emit sig_A1_entered();
    if (stop_requested())
        return Step::end;
    reset_device_info();
    emit sig_NoDevConn();
    if (first_pass)
        first_pass = false;
    else
        pause(idle_sleep_ms);
    return Step::A2;
}

void SM_A::report_problem(UnitProblem problem, const QString& detail)
{
    if (problem == reported_problem)
        return;
    reported_problem = problem;
    emit sig_ProblemChanged(problem, detail);
}

void SM_A::report_scan_problem(const ScanResult& scan)
{
    // An empty bus after a cut write still means that the unit must be written again.
    if (scan.problem == UnitProblem::none && upgrade_was_cut)
        report_problem(cut_problem);
    else
        report_problem(scan.problem, scan.detail);
}

void SM_A::reset_device_info()
{
    QMutexLocker lock(&mutex);
    device_info = DeviceInfo();
    // A request left over from a unit that has gone must never reach the next one.
    request = no_request;
}

SM_A::Step SM_A::enter_A2()
{
    emit sig_A2_entered();
    emit sig_scanning();
    const ScanResult scan = scan_devices();
    report_scan_problem(scan);
    if (scan.error != 0 || scan.serials.size() != 1)
        return Step::A0;
    const QString serial = scan.serials.first();
    if (serial == last_serial)
        return Step::A4;

    emit sig_readingInfo();
    emit sig_NoDevConn();
    last_serial = serial; // remembered before identification, so a faulty unit is read once

    // A new unit is identified from scratch: nothing of the previous unit's record may
    // survive into it. The lock is never held across a tool run.
    DeviceInfo info;
    const ProcessResult result = identify_device(serial, info, identification_files);
    {
        QMutexLocker lock(&mutex);
        device_info = info;
    }
    upgrade_was_cut = false;
    if (result.exitCode != 0) {
        emit sig_DeviceError(result.output);
        report_problem(UnitProblem::unit_unreadable, first_error_line(result));
        return Step::A7;
    }
    if (info.protection.read_protected()) {
        report_problem(UnitProblem::read_protected);
        return Step::A7;
    }
    report_problem(UnitProblem::none);
    // The header is the first block read back: a written unit whose header is not the image's
    // is as good as failed its read-back.
    if (serial == std::exchange(written_serial, QString()) && !header_is_image())
        report_protection();
    // The flow and the window take the unit from this value, not from the record: emitted from
    // this thread just before sig_DevConn, it reaches a queued receiver first.
    emit sig_UnitIdentified({serial, info});
    emit sig_DevConn();
    return Step::A4;
}

bool SM_A::header_is_image() const
{
    const std::optional<QByteArray> header = read_whole_file(identification_files.fw_info);
    const std::optional<QByteArray> image = read_whole_file(firmware_path);
    return header && image && !header->isEmpty() && image->startsWith(*header);
}

// Tells the flow's receivers what the option bytes say, if they keep the image from the flash.
void SM_A::report_protection()
{
    const FlashProtection protection =
        read_flash_protection(last_serial, identification_files.option_bytes);
    const StatusText text = StatusTexts::flash_protection(protection, file_size(firmware_path));
    if (!text.isEmpty())
        emit sig_FlashProtected(text);
}

SM_A::Step SM_A::enter_A4()
{
    emit sig_A4_entered();
    if (stop_requested())
        return Step::end;
    pause(poll_sleep_ms);
    switch (get_request()) {
    case download_request:
        return download();
    case verify_request:
        return verify();
    default:
        return Step::A2;
    }
}

SM_A::Step SM_A::download()
{
    // A stop that came during the poll sleep must not be followed by a new flash write.
    if (!begin_download())
        return Step::end;
    emit sig_A5_entered();
    emit sig_FwDownloading();
    // The unit's return and its read-back tell the outcome. The tool's report tells only
    // whether the write broke off: a unit that restarts before it answers the leave request
    // makes the tool fail after a whole write, and that is no cut.
    const ProgressReport report = [this](int phase, int percent) {
        report_progress(phase, percent);
    };
    const DownloadOutcome outcome = download_firmware(last_serial, firmware_path, report);
    end_download();
    if (outcome.complete())
        written_serial = last_serial;
    // Told before the flow leaves B3, so that the window's first idle text already says it.
    if (outcome.cut()) {
        upgrade_was_cut = true;
        cut_problem = outcome.end == DownloadEnd::erase_failed ? UnitProblem::erase_failed
                                                               : UnitProblem::upgrade_cut;
        report_problem(cut_problem);
    }
    emit sig_FwDownloaded();
    if (outcome.complete())
        report_progress(phase_ended, 100);
    emit sig_DownloadEnded(outcome);
    return Step::A0;
}

// Under one lock with the stop flag, so that a stop request either comes before the download
// (which then never starts) or sees it in progress.
bool SM_A::begin_download()
{
    QMutexLocker lock(&mutex);
    request = no_request;
    if (stop_flag)
        return false;
    downloading = true;
    return true;
}

void SM_A::end_download()
{
    QMutexLocker lock(&mutex);
    downloading = false;
}

void SM_A::report_progress(int phase, int percent)
{
    emit sig_TransferProgress(phase, percent);
}

SM_A::Step SM_A::verify()
{
    set_request(no_request);
    emit sig_A6_entered();
    emit sig_FwUploading();
    const FlashReadBack read =
        read_back_firmware(last_serial, firmware_path, upload_path,
                           [this](int phase, int percent) { report_progress(phase, percent); });
    if (read.verdict == ReadBackVerdict::unread) {
        qDebug() << "Uploaded FW could not be read";
        // Read-out protection refuses every upload of the flash.
        report_protection();
        emit sig_FwUploadFailed();
        return Step::A2;
    }
    const bool matches = read.verdict == ReadBackVerdict::matches;
    qDebug() << (matches ? "Uploaded FW matches" : "Uploaded FW does not match");
    if (matches) {
        emit sig_FwUploadedMatches();
    } else {
        report_protection();
        emit sig_FwUploadedDiffers();
    }
    return Step::A2;
}

SM_A::Step SM_A::enter_A7()
{
    emit sig_A7_entered();
    emit sig_scanning();
    // A stop ends the wait too: the next A1 pass ends the worker.
    while (pause(poll_sleep_ms) && single_device_with_last_serial()) {
    }
    return Step::A0;
}

bool SM_A::single_device_with_last_serial()
{
    const ScanResult scan = scan_devices();
    return scan.error == 0 && scan.serials.size() == 1 && scan.serials.first() == last_serial;
}

namespace {
// Whether the previous handled signal was one of the pair that repeats while the bus is idle.
bool previous_was_repeating = false;

void show_signal(const char* short_name, bool repeating)
{
    const bool is_pair =
        qstrcmp(short_name, "NoDevConn") == 0 || qstrcmp(short_name, "scanning") == 0;
    if (!(previous_was_repeating && is_pair))
        qDebug() << QString("SM_A: /sig_") + QLatin1String(short_name);
    previous_was_repeating = repeating;
}
} // namespace

void SM_A::add_debug_connections()
{
    qInfo() << "SM_A: Adding connections to show debug output (state transitions)";
    // No context object: the handlers run directly in the worker thread.
    connect(this, &SM_A::sig_NoDevConn, [] { show_signal("NoDevConn", true); });
    connect(this, &SM_A::sig_scanning, [] { show_signal("scanning", true); });
    connect(this, &SM_A::sig_readingInfo, [] { show_signal("readingInfo", false); });
    connect(this, &SM_A::sig_DevConn, [] { show_signal("DevConn", false); });
    connect(this, &SM_A::sig_FwDownloading, [] { show_signal("FwDownloading", false); });
    connect(this, &SM_A::sig_FwDownloaded, [] { show_signal("FwDownloaded", false); });
    connect(this, &SM_A::sig_FwUploading, [] { show_signal("FwUploading", false); });
    connect(this, &SM_A::sig_FwUploadedDiffers, [] { show_signal("FwUploadedDiffers", false); });
    connect(this, &SM_A::sig_FwUploadedMatches, [] { show_signal("FwUploadedMatches", false); });
    connect(this, &SM_A::sig_FwUploadFailed, [] { show_signal("FwUploadFailed", false); });
}
