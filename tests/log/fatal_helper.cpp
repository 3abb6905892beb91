// Issues one fatal message with the log window's handler installed; the process must abort.
// Argument "worker": the message comes from a second thread, otherwise from the GUI thread.

#include "log/log_window.h"

#include <QApplication>
#include <QThread>

#include <cstring>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);

    QApplication app(argc, argv);
    log_hub = new LogWindow;
    qInstallMessageHandler(message_handler);

    if (argc > 1 && std::strcmp(argv[1], "worker") == 0) {
        QThread* thread = QThread::create([] { qFatal("boom"); });
        thread->start();
        thread->wait();
    } else {
        qFatal("boom");
    }
    return 0;
}
