#pragma once

#include "device/device_info.h"

#include <QState>
#include <QStateMachine>
#include <QString>

#include <functional>

class SM_A;

// The upgrade flow: turns what the worker finds into the states the user sees, and hands the
// download and verification requests back to the worker.
class SM_B : public QStateMachine
{
    Q_OBJECT

public:
    SM_B(SM_A* worker, quint8 expected_product_type, const QString& desired_fw_revision);

    void add_debug_connections();

    // Copy of the worker's record, taken when the flow leaves B1; the default while in B1.
    DeviceInfo connected_device;

    QState* const B1;
    QState* const B2;
    QState* const B3;
    QState* const B4;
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
    void sig_DeviceConnected();
    void sig_InvalidProduct();

public slots:
    void do_download();

private:
    QState* make_state(const char* name);
    void add_transitions();
    void add_guarded(QState* target, std::function<bool(const DeviceInfo&)> test);
    void connect_state_actions();
    bool device_has_valid_type(const DeviceInfo& info) const;
    bool device_has_desired_fw(const DeviceInfo& info) const;

    SM_A* worker;
    quint8 expected_product_type;
    QString desired_fw_revision;
};
