#pragma once

#include "base/status_texts.h"
#include "device/device_info.h"
#include "dfu/download_outcome.h"
#include "dfu/identification_files.h"
#include "dfu/unit_problem.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <utility>

struct ScanResult;

// A unit that the worker identified: its serial and what its identification read.
struct IdentifiedUnit
{
    QString serial;
    DeviceInfo info;
};

Q_DECLARE_METATYPE(IdentifiedUnit)

// Cleared by the first scan pass of the worker, so the very first scan follows the start of the
// thread at once.
extern bool first_pass;

// The worker thread: watches the bus through dfu-util, identifies a newly connected unit and
// carries out the download or verification that the flow asks for. Every dfu-util run after
// start-up happens here.
class SM_A : public QThread
{
    Q_OBJECT

public:
    enum Request
    {
        no_request = 0,
        download_request = 1,
        verify_request = 2
    };

    // The identification's uploads go to identification_files; the download writes
    // firmware_path, and the read-back goes to upload_path.
    SM_A(const QString& firmware_path, const QString& upload_path,
         const IdentificationFiles& identification_files, QObject* parent = nullptr);
    ~SM_A() override;

    // Sleep before each scan while no identified unit is connected.
    unsigned long idle_sleep_ms = 200;
    // Sleep in A4 and in every pass of the A7 wait.
    unsigned long poll_sleep_ms = 200;

    void add_debug_connections();

    // Each takes the lock for the one access.
    void set_request(int value);
    int get_request();
    void request_stop();
    bool stop_requested();
    DeviceInfo current_device_info();
    // Whether a download runs now: stopping the program then would cut a flash write off.
    bool download_in_progress();

signals:
    void sig_NoDevConn();
    void sig_DevConn();
    // Just before sig_DevConn, and only there: the unit that was identified, with what its
    // identification read. A receiver in another thread has it before the sig_DevConn that it
    // explains, because both are queued to that thread in the order they are emitted.
    void sig_UnitIdentified(IdentifiedUnit unit);
    void sig_scanning();
    void sig_readingInfo();
    void sig_DeviceError(QString message);
    void sig_ProblemChanged(UnitProblem problem, QString detail); // whenever it changes
    void sig_FwDownloading();
    void sig_FwDownloaded();
    // After sig_FwDownloaded and the last progress report: how the download ended, for the
    // window to tell the user.
    void sig_DownloadEnded(DownloadOutcome outcome);
    void sig_FwUploading();
    void sig_FwUploadedDiffers();
    // Before sig_FwUploadedDiffers, or before sig_DevConn for a written unit that came back
    // without the image's first block: the unit's option bytes keep the image from its flash,
    // and text says so.
    void sig_FlashProtected(StatusText text);
    void sig_FwUploadedMatches();
    // The read-back did not bring the whole flash: it says nothing of what the unit holds.
    void sig_FwUploadFailed();
    // How far the download or the read-back has come: a TransferPhase and its percentage.
    void sig_TransferProgress(int phase, int percent);
    void sig_A0_entered();
    void sig_A1_entered();
    void sig_A2_entered();
    void sig_A4_entered();
    void sig_A5_entered();
    void sig_A6_entered();
    void sig_A7_entered();

protected:
    void run() override;

private:
    enum class Step
    {
        A0,
        A1,
        A2,
        A4,
        A7,
        end
    };

    Step enter_A0();
    Step enter_A1();
    Step enter_A2();
    Step enter_A4();
    Step download();
    Step verify();
    Step enter_A7();
    bool single_device_with_last_serial();
    void reset_device_info();
    void report_problem(UnitProblem problem, const QString& detail = QString());
    void report_scan_problem(const ScanResult& scan);
    bool pause(unsigned long ms);
    bool begin_download();
    void end_download();
    void report_progress(int phase, int percent);
    void report_protection();
    bool header_is_image() const;

protected:
    // Guarded by mutex: request, stop_flag and device_info.
    DeviceInfo device_info;
    QString firmware_path;
    QString upload_path;
    IdentificationFiles identification_files;
    QString last_serial;
    UnitProblem reported_problem = UnitProblem::none; // the worker thread's own
    // A download ended early and no unit has been identified since: the unit that was being
    // written holds no whole firmware, whether or not it is still on the bus.
    bool upgrade_was_cut = false;
    // What the cut is told as: upgrade_cut, or erase_failed for an erase that failed.
    UnitProblem cut_problem = UnitProblem::upgrade_cut;
    QString written_serial; // the unit written whole last, until it is identified again
    int request = no_request;
    bool stop_flag = false;
    bool downloading = false;
    QMutex mutex;
    QWaitCondition stop_wake; // wakes the worker's sleeps at a stop request
};
