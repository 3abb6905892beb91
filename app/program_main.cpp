#include "app/program_main.h"

#include "app/already_running.h"
#include "app/program_objects.h"
#include "app/program_stop.h"
#include "app/session_end.h"
#include "app/startup.h"
#include "base/instance_lock.h"
#include "base/stop_signals.h"

#include <QApplication>

int program_main(int argc, char* argv[], const std::function<void()>& started)
{
    QApplication app(argc, argv);
    InstanceLock instance;
    if (!instance.claim())
        return report_already_running();
    // From here on a stop signal waits for the event loop, which ends the program in order.
    StopSignals stop_signals;
    answer_session_end(stop_signals);
    start_up();
    QObject::connect(&stop_signals, &StopSignals::received, window_run->program_stop.get(),
                     &ProgramStop::request);
    if (started)
        started();
    return shut_down(app.exec());
}
