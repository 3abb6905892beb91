#pragma once

#include "device/device_info.h"
#include "device/fw_info.h"
#include "device/unit_verdict.h"

#include <QState>
#include <QStateMachine>
#include <QString>

class SM_A;

// The upgrade flow: turns what the worker finds into the states the user sees, and hands the
// download and verification requests back to the worker.
class SM_B : public QStateMachine
{
    Q_OBJECT

public:
    SM_B(SM_A* worker, quint8 expected_product_type, const QString& desired_fw_revision);

    void add_debug_connections();

    // The unit's record as the worker's identification read it, taken when the flow leaves B1;
    // the default while in B1.
    DeviceInfo connected_device;
    // The serial of that unit, taken with it; empty while in B1.
    QString connected_serial;

    QState* const B1;
    QState* const B2;
    QState* const B3;
    QState* const B4;
    // The read-back did not bring the whole flash: the unit may be written again.
    QState* const B5;
    QState* const B6;
    QState* const B7;
    QState* const B8;
    QState* const B9;

signals:
    void sig_UpgradeImpossible();
    void sig_UpgradePossible();
    void sig_DifferingRevision();
    void sig_DoDownload();
    void sig_UploadingVerifying();
    void sig_FwMatches();
    void sig_FwDiffers();
    void sig_FwNotReadBack();
    void sig_DeviceConnected();
    void sig_InvalidProduct();

public slots:
    void do_download();

private:
    // Which judgements write the type check's trace line: the blank one never, the product one
    // only for a unit that was read.
    enum class TypeTrace
    {
        none,
        when_read,
        always,
    };

    static FW_Info carried_firmware(quint8 product_type, const QString& revision);
    QState* make_state(const char* name);
    void take_announcements();
    void add_transitions();
    void add_verdict(QState* target, UnitNeed need, TypeTrace trace);
    void connect_state_actions();
    void trace_type_check(const DeviceInfo& info) const;

    SM_A* worker;
    const FW_Info carried;
    // The unit that the worker announced last with its identification: what the next
    // sig_DevConn is about.
    QString announced_serial;
    DeviceInfo announced_info;
};
