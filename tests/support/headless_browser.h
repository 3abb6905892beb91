// Debian's Chromium without a display, as a person's browser would read a page: its DOM after
// the page was read, the errors on its console, and a screenshot.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct BrowserRun
{
    bool ran = false;
    QString dom;
    QStringList console_errors; // "CONSOLE" lines of the error level, and the page's load errors
    QString output;             // all that the browser said, for a failure's message
};

inline const QString browser_path = QStringLiteral("/usr/bin/chromium");

// One headless run on file with extra arguments (--dump-dom, --screenshot=...).
inline BrowserRun run_browser(const QString& file, const QStringList& extra)
{
    QTemporaryDir profile;
    QProcess browser;
    browser.setProgram(browser_path);
    // As root Chromium needs its sandbox off; the profile of its own keeps runs apart.
    browser.setArguments(QStringList{"--headless", "--no-sandbox", "--disable-gpu",
                                     "--no-first-run", "--user-data-dir=" + profile.path(),
                                     "--enable-logging=stderr", "--v=1", "--hide-scrollbars"} +
                         extra + QStringList{"file://" + file});
    browser.start();
    BrowserRun run;
    if (!browser.waitForFinished(60000)) {
        browser.kill();
        browser.waitForFinished();
        return run;
    }
    run.ran = browser.exitStatus() == QProcess::NormalExit && browser.exitCode() == 0;
    run.dom = QString::fromUtf8(browser.readAllStandardOutput());
    run.output = QString::fromUtf8(browser.readAllStandardError());
    static const QRegularExpression console(
        QStringLiteral("^.*(CONSOLE\\(\\d+\\)|Uncaught|ERR_FILE|Failed to load).*$"),
        QRegularExpression::MultilineOption);
    for (auto match = console.globalMatch(run.output); match.hasNext();)
        run.console_errors << match.next().captured(0);
    return run;
}
