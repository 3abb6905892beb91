// Linked into every program of a ThreadSanitizer tree (VFU_SANITIZE=thread).
//
// ThreadSanitizer sees the synchronisation of instrumented code and of the C library only.
// Debian's Qt is not instrumented, and QMutex locks and unlocks with futexes inside libQt5Core,
// so every access that the worker, the flow or a test guards with a QMutex looks unguarded
// and is reported as a race. QMutexLocker calls the out-of-line QMutex::lock() and unlock();
// the definitions below take their place in the program, run Qt's own and tell
// ThreadSanitizer about the happens-before edge the lock makes (unlock, then the next lock of
// the same mutex). An access made without holding the mutex is still reported.
#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {
using mutex_function = void (*)(QMutex*);

void* qt_symbol(const char* mangled_name)
{
    void* function = dlsym(RTLD_NEXT, mangled_name);
    if (!function) {
        std::fprintf(stderr, "tsan_qt_mutex: %s not found in Qt\n", mangled_name);
        std::abort();
    }
    return function;
}

mutex_function qt_function(const char* mangled_name)
{
    return reinterpret_cast<mutex_function>(qt_symbol(mangled_name));
}
} // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const mutex_function qt_lock = qt_function("_ZN6QMutex4lockEv");
    qt_lock(this);
    __tsan_acquire(this);
}

void QMutex::unlock() noexcept
{
    static const mutex_function qt_unlock = qt_function("_ZN6QMutex6unlockEv");
    __tsan_release(this);
    qt_unlock(this);
}

// QWaitCondition::wait() unlocks and locks the mutex inside Qt, past the definitions above: the
// same edges, told around the wait.
bool QWaitCondition::wait(QMutex* lockedMutex, QDeadlineTimer deadline)
{
    using wait_function = bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer);
    static const auto qt_wait = reinterpret_cast<wait_function>(
        qt_symbol("_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer"));
    __tsan_release(lockedMutex);
    const bool woken = qt_wait(this, lockedMutex, deadline);
    __tsan_acquire(lockedMutex);
    return woken;
}

bool QWaitCondition::wait(QMutex* lockedMutex, unsigned long time)
{
    using wait_function = bool (*)(QWaitCondition*, QMutex*, unsigned long);
    static const auto qt_wait =
        reinterpret_cast<wait_function>(qt_symbol("_ZN14QWaitCondition4waitEP6QMutexm"));
    __tsan_release(lockedMutex);
    const bool woken = qt_wait(this, lockedMutex, time);
    __tsan_acquire(lockedMutex);
    return woken;
}
