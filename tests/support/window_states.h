#pragma once

// Test support for runs of the whole program: what the window shows after every signal of the
// flow, recorded as "<signal>: <status text> | <button> | <progress bar>", so that a test can
// compare the whole road of an upgrade with what the user must see.

#include "app/program_stop.h"
#include "app/startup.h"
#include "flow/sm_b.h"
#include "tests/support/window_texts.h"
#include "ui/install_button.h"
#include "ui/main_window.h"
#include "ui/progress_bar.h"

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QtTest>

#include <functional>

// The status text as plain text on one line, the install button, and the progress bar with its
// text.
inline QString window_state()
{
    const QString status = QTextDocumentFragment::fromHtml(main_window->status_label->text())
                               .toPlainText()
                               .simplified();
    const ProgressBar* bar = main_window->progress_bar;
    return QString("%1 | %2 | %3")
        .arg(status, main_window->install_button->isEnabled() ? "enabled" : "disabled",
             bar->isVisible() ? "bar: " + bar->format() : "no bar");
}

// Hands record "<signal>: <window state>" after each signal of sm_b, and "B3: <window state>"
// as the flow enters B3. Call it after start-up:
// connected after the wiring, the record sees the result of the window's own actions.
inline void record_window_states(const std::function<void(const QString&)>& record)
{
    const auto record_after = [record](void (SM_B::*signal)(), const char* name) {
        QObject::connect(sm_b, signal,
                         [record, name] { record(QString("%1: %2").arg(name, window_state())); });
    };
    record_after(&SM_B::sig_UpgradeImpossible, "UpgradeImpossible");
    record_after(&SM_B::sig_UpgradePossible, "UpgradePossible");
    record_after(&SM_B::sig_DifferingRevision, "DifferingRevision");
    record_after(&SM_B::sig_DoDownload, "DoDownload");
    record_after(&SM_B::sig_UploadingVerifying, "UploadingVerifying");
    record_after(&SM_B::sig_FwMatches, "FwMatches");
    record_after(&SM_B::sig_FwDiffers, "FwDiffers");
    record_after(&SM_B::sig_DeviceConnected, "DeviceConnected");
    record_after(&SM_B::sig_InvalidProduct, "InvalidProduct");
    record_after(&SM_B::sig_FwNotReadBack, "FwNotReadBack");
    // The click's signal comes before the flow moves; what the click started shows in B3.
    QObject::connect(sm_b->B3, &QState::entered,
                     [record] { record(QString("B3: %1").arg(window_state())); });
}

// Records into states.
inline void record_window_states(QStringList* states)
{
    record_window_states([states](const QString& state) { *states << state; });
}

// Ends a whole-program test run as a user does: the quit request (Q) ends the event loop after
// the flow and the worker have stopped, then shut_down runs. Returns the test program's exit
// code: 0 when the tests passed and the program ended with 0.
inline int quit_program_run(QApplication& app, int failures)
{
    QTimer::singleShot(0, [] { QTest::keyClick(main_window, Qt::Key_Q); });
    const int exit_code = shut_down(app.exec());
    if (exit_code != 0) {
        qWarning("The quit request ended the event loop with %d", exit_code);
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
