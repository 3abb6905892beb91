#include "flow/sm_b.h"

#include "flow/guarded_transition.h"
#include "worker/sm_a.h"

#include <QDebug>

#include <cstdio>

SM_B::SM_B(SM_A* worker, quint8 expected_product_type, const QString& desired_fw_revision)
    : QStateMachine(nullptr), B1(make_state("B1: No (DFU-SE) dev. conn.")),
      B2(make_state("B2: Conn. to (DFU-SE) dev. with diff. FW rev.")),
      B3(make_state("B3: Upgrading FW")), B4(make_state("B4: Uploading and verifying FW")),
      B5(make_state("B5: FW in dev. not read back")), B6(make_state("B6: FW in dev. matches")),
      B7(make_state("B7: FW in dev. differs")), B8(make_state("B8: Invalid (DFU-SE) dev. conn.")),
      B9(make_state("B9: Conn. to (DFU-SE) dev. with Empty OTP.")), worker(worker),
      carried(carried_firmware(expected_product_type, desired_fw_revision))
{
    setInitialState(B1);
    take_announcements();
    add_transitions();
    connect_state_actions();
}

QState* SM_B::make_state(const char* name)
{
    auto* state = new QState(this);
    state->setObjectName(QString::fromLatin1(name));
    return state;
}

// What judge_unit reads of the carried firmware: its product and its revision.
FW_Info SM_B::carried_firmware(quint8 product_type, const QString& revision)
{
    FW_Info carried;
    carried.product.type = product_type;
    carried.revision = revision;
    return carried;
}

// The worker announces each identified unit with sig_UnitIdentified right before its
// sig_DevConn, from its own thread. This connection and the one the machine makes for the
// transitions on sig_DevConn are both automatic, so both are queued to this thread when the
// worker emits them (and both direct when they come from this thread): the queued calls are
// delivered in the order they were posted, so the unit is stored before its sig_DevConn is
// judged, and no later announcement can come between the two. The value is the one the
// identification made, whatever the worker's record holds by the time the signal is handled.
void SM_B::take_announcements()
{
    connect(worker, &SM_A::sig_UnitIdentified, this, [this](const IdentifiedUnit& unit) {
        announced_serial = unit.serial;
        announced_info = unit.info;
    });
}

void SM_B::add_transitions()
{
    // One transition out of B1 for each verdict that leaves it; a unit that could not be read
    // stays in B1. They are tried in this order, so the type check's trace comes out as often
    // as it always has.
    add_verdict(B9, UnitNeed::blank_otp, TypeTrace::none);
    add_verdict(B8, UnitNeed::another_product, TypeTrace::when_read);
    add_verdict(B2, UnitNeed::upgrade, TypeTrace::always);
    add_verdict(B4, UnitNeed::current, TypeTrace::always);

    B2->addTransition(this, &SM_B::sig_DoDownload, B3);
    B2->addTransition(worker, &SM_A::sig_NoDevConn, B1);
    B3->addTransition(worker, &SM_A::sig_NoDevConn, B1);
    B4->addTransition(worker, &SM_A::sig_FwUploadedMatches, B6);
    B4->addTransition(worker, &SM_A::sig_FwUploadedDiffers, B7);
    B4->addTransition(worker, &SM_A::sig_FwUploadFailed, B5);
    // Nothing is known of the flash of a unit that could not be read back: the click reads it
    // again, and writes it only once its flash is seen not to be the image (B7).
    B5->addTransition(this, &SM_B::sig_DoDownload, B4);
    B5->addTransition(worker, &SM_A::sig_NoDevConn, B1);
    B6->addTransition(worker, &SM_A::sig_NoDevConn, B1);
    B7->addTransition(this, &SM_B::sig_DoDownload, B3);
    B7->addTransition(worker, &SM_A::sig_NoDevConn, B1);
    B8->addTransition(worker, &SM_A::sig_NoDevConn, B1);
    B9->addTransition(this, &SM_B::sig_DoDownload, B3);
    B9->addTransition(worker, &SM_A::sig_NoDevConn, B1);
}

// A transition out of B1 on the worker's sig_DevConn, taken when the unit that the worker
// announced with it is judged to need what the target state stands for.
void SM_B::add_verdict(QState* target, UnitNeed need, TypeTrace trace)
{
    auto* transition = new GuardedTransition(worker, SIGNAL(sig_DevConn()), [this, need, trace] {
        if (trace == TypeTrace::always || (trace == TypeTrace::when_read && announced_info.valid))
            trace_type_check(announced_info);
        return judge_unit(announced_info, carried) == need;
    });
    transition->setTargetState(target);
    B1->addTransition(transition);
}

void SM_B::connect_state_actions()
{
    connect(B1, &QState::entered, this, [this] {
        emit sig_UpgradeImpossible();
        connected_device = DeviceInfo();
        connected_serial.clear();
    });
    // Leaving B1 refreshes the record before the target state's signals reach the window.
    connect(B1, &QState::exited, this, [this] {
        connected_device = announced_info;
        connected_serial = announced_serial;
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
    connect(B5, &QState::entered, this, [this] {
        emit sig_UpgradePossible();
        emit sig_FwNotReadBack();
    });
    connect(B8, &QState::entered, this, [this] { emit sig_InvalidProduct(); });
    connect(B9, &QState::entered, this, [this] {
        emit sig_UpgradeImpossible();
        emit sig_DifferingRevision();
    });
}

// The line keeps the name of the check that first wrote it: the log's readers look for it by
// that name.
void SM_B::trace_type_check(const DeviceInfo& info) const
{
    // The trace goes to standard output, past the program's message handler.
    std::printf("device_has_valid_type(%i): valid %i, device_type: %i\n",
                static_cast<int>(carried.product.type), info.valid ? 1 : 0,
                static_cast<int>(info.device_type));
    std::fflush(stdout);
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
    show(&SM_B::sig_FwNotReadBack, "FwNotReadBack");
    show(&SM_B::sig_DeviceConnected, "DeviceConnected");
    show(&SM_B::sig_InvalidProduct, "InvalidProduct");

    for (QState* state : {B1, B2, B3, B4, B5, B6, B7, B8}) { // B9 has no such line
        connect(state, &QState::entered, this,
                [state] { qDebug() << QString("SM_B: entered %1").arg(state->objectName()); });
    }
}
