#include "flow/sm_b.h"

#include "flow/guarded_transition.h"
#include "worker/sm_a.h"

#include <QDebug>

#include <cstdio>

SM_B::SM_B(SM_A* worker, quint8 expected_product_type, const QString& desired_fw_revision)
    : QStateMachine(nullptr), B1(make_state("B1: No (DFU-SE) dev. conn.")),
      B2(make_state("B2: Conn. to (DFU-SE) dev. with diff. FW rev.")),
      B3(make_state("B3: Upgrading FW")), B4(make_state("B4: Uploading and verifying FW")),
      B6(make_state("B6: FW in dev. matches")), B7(make_state("B7: FW in dev. differs")),
      B8(make_state("B8: Invalid (DFU-SE) dev. conn.")),
      B9(make_state("B9: Conn. to (DFU-SE) dev. with Empty OTP.")), worker(worker),
      expected_product_type(expected_product_type), desired_fw_revision(desired_fw_revision)
{
    setInitialState(B1);
    add_transitions();
    connect_state_actions();
}

QState* SM_B::make_state(const char* name)
{
    auto* state = new QState(this);
    state->setObjectName(QString::fromLatin1(name));
    return state;
}

void SM_B::add_transitions()
{
    // Tried in this order when a unit has been identified; the first guard that holds wins.
    add_guarded(B9, [this](const DeviceInfo& info) { return info.otp.blank; });
    add_guarded(
        B8, [this](const DeviceInfo& info) { return info.valid && !device_has_valid_type(info); });
    add_guarded(B2, [this](const DeviceInfo& info) {
        return device_has_valid_type(info) && !device_has_desired_fw(info);
    });
    add_guarded(B4, [this](const DeviceInfo& info) {
        return device_has_valid_type(info) && device_has_desired_fw(info);
    });

    B2->addTransition(this, &SM_B::sig_DoDownload, B3);
    B2->addTransition(worker, &SM_A::sig_NoDevConn, B1);
    B3->addTransition(worker, &SM_A::sig_NoDevConn, B1);
    B4->addTransition(worker, &SM_A::sig_FwUploadedMatches, B6);
    B4->addTransition(worker, &SM_A::sig_FwUploadedDiffers, B7);
    B6->addTransition(worker, &SM_A::sig_NoDevConn, B1);
    B7->addTransition(this, &SM_B::sig_DoDownload, B3);
    B7->addTransition(worker, &SM_A::sig_NoDevConn, B1);
    B8->addTransition(worker, &SM_A::sig_NoDevConn, B1);
    B9->addTransition(this, &SM_B::sig_DoDownload, B3);
    B9->addTransition(worker, &SM_A::sig_NoDevConn, B1);
}

// A transition out of B1 on the worker's sig_DevConn, guarded by a test of the worker's record
// as it stands when the signal is handled.
void SM_B::add_guarded(QState* target, std::function<bool(const DeviceInfo&)> test)
{
    auto* transition = new GuardedTransition(worker, SIGNAL(sig_DevConn()), [this, test] {
        return test(worker->current_device_info());
    });
    transition->setTargetState(target);
    B1->addTransition(transition);
}

void SM_B::connect_state_actions()
{
    connect(B1, &QState::entered, this, [this] {
        emit sig_UpgradeImpossible();
        connected_device = DeviceInfo();
    });
    // Leaving B1 refreshes the record before the target state's signals reach the window.
    connect(B1, &QState::exited, this, [this] {
        connected_device = worker->current_device_info();
        qInfo().noquote() << "Device connected with:\n" << connected_device;
        emit sig_DeviceConnected();
    });
    connect(B2, &QState::entered, this, [this] {
        emit sig_UpgradePossible();
        emit sig_DifferingRevision();
    });
    connect(B3, &QState::entered, this, [this] { worker->set_request(SM_A::download_request); });
    connect(B4, &QState::entered, this, [this] {
        emit sig_UploadingVerifying();
        worker->set_request(SM_A::verify_request);
    });
    connect(B6, &QState::entered, this, [this] { emit sig_FwMatches(); });
    connect(B7, &QState::entered, this, [this] {
        emit sig_UpgradePossible();
        emit sig_FwDiffers();
    });
    connect(B8, &QState::entered, this, [this] { emit sig_InvalidProduct(); });
    connect(B9, &QState::entered, this, [this] {
        emit sig_UpgradeImpossible();
        emit sig_DifferingRevision();
    });
}

bool SM_B::device_has_valid_type(const DeviceInfo& info) const
{
    // The trace goes to standard output, past the program's message handler.
    std::printf("device_has_valid_type(%i): valid %i, device_type: %i\n",
                static_cast<int>(expected_product_type), info.valid ? 1 : 0,
                static_cast<int>(info.device_type));
    std::fflush(stdout);
    return info.valid && info.device_type == expected_product_type;
}

bool SM_B::device_has_desired_fw(const DeviceInfo& info) const
{
    return info.valid && info.FW_revision == desired_fw_revision;
}

void SM_B::do_download()
{
    emit sig_DoDownload();
}

void SM_B::add_debug_connections()
{
    qInfo() << "SM_B: Add connections to show emitted signals";
    const auto show = [this](void (SM_B::*signal)(), const char* name) {
        connect(this, signal, this,
                [name] { qDebug() << QString("SM_B: /sig_%1").arg(QLatin1String(name)); });
    };
    show(&SM_B::sig_UpgradeImpossible, "UpgradeImpossible");
    show(&SM_B::sig_UpgradePossible, "UpgradePossible");
    show(&SM_B::sig_DifferingRevision, "DifferingRevision");
    show(&SM_B::sig_DoDownload, "DoDownload");
    show(&SM_B::sig_UploadingVerifying, "UploadingVerifying");
    show(&SM_B::sig_FwMatches, "FwMatches");
    show(&SM_B::sig_FwDiffers, "FwDiffers");
    show(&SM_B::sig_DeviceConnected, "DeviceConnected");
    show(&SM_B::sig_InvalidProduct, "InvalidProduct");

    for (QState* state : {B1, B2, B3, B4, B6, B7, B8}) { // B9 has no such line
        connect(state, &QState::entered, this,
                [state] { qDebug() << QString("SM_B: entered %1").arg(state->objectName()); });
    }
}
