#include "app/startup.h"

#include "app/options.h"
#include "app/program_stop.h"
#include "app/window_records.h"
#include "app/wiring.h"
#include "base/attempt_common.h"
#include "base/carried_image.h"
#include "base/language.h"
#include "base/platform.h"
#include "base/status_texts.h"
#include "base/tool_preparation.h"
#include "base/work_dir.h"
#include "device/fw_info.h"
#include "dfu/simulator_backend.h"
#include "flow/sm_b.h"
#include "log/log_window.h"
#include "records/record_sender.h"
#include "records/record_store.h"
#include "ui/fonts.h"
#include "ui/gui_settings.h"
#include "ui/main_window.h"
#include "worker/sm_a.h"

#include <QApplication>
#include <QDebug>
#include <QTimer>

namespace {

void write_mode_line()
{
    if (simulator::use)
        qInfo() << "Will use simulator (i.e. option 'use_simulator).";
    else
        qInfo() << "Will use real device (i.e. no option 'use_simulator'.)";
}

void write_platform_line()
{
    qInfo().noquote() << "Compiled for platform (OS):" << platform_name(compiled_platform)
                      << "with 'DEBUG'" << (debug_defined ? "defined" : "not defined");
}

// A damaged image forbids every upgrade, whatever else start-up found: its text replaces the
// start-up problem. A unit that holds the carried revision may still be verified, so the tool
// stays prepared. Runs before the flow starts, so the flow's first state shows the outcome and
// the install button is never enabled for a damaged image.
void check_carried_image(Wiring& wiring)
{
    if (!work_dir.isValid())
        return;
    const QStringList faults = carried_image_faults(work_file_path(file_name::firmware_dfu),
                                                    work_file_path(file_name::firmware_bin));
    for (const QString& fault : faults)
        qInfo().noquote() << "Carried firmware check failed:" << fault;
    if (!faults.isEmpty())
        wiring.forbid_upgrades(StatusTexts::damaged_files());
}

// Without a working folder the worker would have nowhere to put the unit's data; without
// every carried file whole it would have no tool to run or no image to compare; a simulator
// that this platform cannot run would only fail each poll.
bool device_work_possible(const PreparedTool& prepared)
{
    return work_dir.isValid() && prepared.unpacked && (!simulator::use || simulator_can_run());
}

// What start-up found goes to the status line. A carried file that could not be unpacked
// forbids every upgrade as a damaged image does, and no unit is looked at: its text stays in
// every state, and no unit is judged against an image that could not be read.
void report_startup_problem(const PreparedTool& prepared, Wiring& wiring)
{
    if (prepared.problem.isEmpty())
        return;
    if (work_dir.isValid() && !prepared.unpacked)
        wiring.forbid_upgrades(prepared.problem);
    else
        wiring.set_startup_problem(prepared.problem);
}

void read_window_model(const FW_Info& carried)
{
    static_cast<GuiSettings&>(window_model) = read_settings(":resources/settings_GUI.json");
    window_model.fw_name = carried.name;
    window_model.fw_product_type = carried.product.type;
    window_model.fw_revision = carried.revision;
}

void create_worker_and_flow()
{
    sm_a = new SM_A(work_file_path(file_name::firmware_bin), work_file_path(file_name::uploaded_FW),
                    work_identification_files(), nullptr);
    sm_a->poll_sleep_ms = 1000;
    sm_a->idle_sleep_ms = 500;
    sm_a->add_debug_connections();

    sm_b = new SM_B(sm_a, window_model.fw_product_type, window_model.fw_revision);
    sm_b->add_debug_connections();
}

// The simulator's units are not real: they keep no records. The sender reads in its own thread
// whether records go centrally too, so that the window never waits for the file or the network.
void create_records(const FW_Info& carried, WindowRun& run)
{
    if (simulator::use)
        return;
    run.record_sender = std::make_unique<RecordSender>(RecordStore::default_path());
    run.record_sender->start();
    run.window_records = std::make_unique<WindowRecords>(
        sm_a, work_file_path(file_name::firmware_bin), work_file_path(file_name::uploaded_FW),
        attempt_common(QStringLiteral("window"), QStringLiteral(VFU_VERSION), carried),
        std::make_unique<RecordStore>(), run.record_sender.get());
}

// The stop and the wiring, after the flow and the worker whose signals they take.
void create_stop_and_wiring(WindowRun& run)
{
    run.program_stop = std::make_unique<ProgramStop>(run.status_line);
    run.wiring = std::make_unique<Wiring>(run.status_line, *run.program_stop);
    run.wiring->connect_objects(QCoreApplication::instance());
}

} // namespace

void start_up()
{
    install_translation();
    parse_command_line(*QCoreApplication::instance());
    set_default_font();
    log_hub = new LogWindow(nullptr);
    if (log_window::use)
        qInstallMessageHandler(message_handler);
    write_mode_line();
    write_platform_line();
    // The unpacked image is checked once the window is up (check_carried_image).
    const PreparedTool prepared =
        prepare_tool_and_firmware(simulator::use, CarriedCheck::by_caller);
    const FW_Info& carried = prepared.carried;
    qInfo().noquote() << "Desired (embedded)" << carried;
    read_window_model(carried);

    main_window = create_main_window(&window_model, nullptr, simulator::use);
    main_window->setWindowTitle(main_window_title);

    create_worker_and_flow();
    window_run = new WindowRun;
    WindowRun* const run = window_run;
    create_records(carried, *run);
    create_stop_and_wiring(*run);
    report_startup_problem(prepared, *run->wiring);
    if (device_work_possible(prepared)) {
        QObject::connect(sm_b, &QStateMachine::started, [] {
            qInfo() << "Starting sm_A";
            sm_a->start();
        });
    }
    main_window->show();
    // The window comes first: hashing the image waits until the event loop runs. Files that
    // were not unpacked whole have their own text already.
    QTimer::singleShot(0, sm_b, [run, unpacked = prepared.unpacked] {
        if (run->program_stop->requested())
            return;
        if (unpacked)
            check_carried_image(*run->wiring);
        sm_b->start();
    });
}
