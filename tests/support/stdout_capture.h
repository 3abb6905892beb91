#pragma once

// Test support: redirects the process's standard output into a temporary file for the
// lifetime of the object, for lines that the program prints past its message handler.

#include <QFile>
#include <QStringList>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

class StdoutCapture
{
public:
    StdoutCapture()
    {
        file.open();
        std::fflush(stdout);
        saved_fd = ::dup(STDOUT_FILENO);
        ::dup2(file.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Stops capturing and returns the lines written meanwhile.
    QStringList lines()
    {
        restore();
        QFile in(file.fileName());
        in.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(in.readAll());
        QStringList result = text.split('\n');
        if (!result.isEmpty() && result.last().isEmpty())
            result.removeLast();
        return result;
    }

private:
    void restore()
    {
        if (saved_fd < 0)
            return;
        std::fflush(stdout);
        ::dup2(saved_fd, STDOUT_FILENO);
        ::close(saved_fd);
        saved_fd = -1;
    }

    QTemporaryFile file;
    int saved_fd = -1;
};
