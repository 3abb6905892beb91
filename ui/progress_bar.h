#pragma once

#include <QElapsedTimer>
#include <QProgressBar>
#include <QString>

class QTimer;

// A progress bar that fills itself over a given time, without progress reports: started with a
// text and a duration, it advances from a timer and emits finished() once the time is up.
//
// A run that expects reports (startReportedRun) follows them instead: each report names a
// phase of the work, its percentage and the part of the bar that the phase fills. The bar never
// moves backwards within a run and is full only once told that the work has ended. Once the
// phase that fills the bar to its end has run for a second, the text adds the seconds left at
// the rate so far; earlier phases (the erase before the write) show no figure, since their pace
// says nothing of the next one's. The figure never grows within a run. When no report comes
// within fallback_after_ms, the run falls back to the timed fill.
class ProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    explicit ProgressBar(QWidget* parent = nullptr);

    int steps = 1;                 // maximum - minimum, at least 1; set when a run starts
    int min_interval_ms = 50;      // the timer never ticks faster than this
    QTimer* timer = nullptr;       // drives increase()
    QElapsedTimer clock;           // started with each run
    int duration_ms = 10000;       // length of one run
    QTimer* fallback = nullptr;    // starts the timed fill when no report comes
    int fallback_after_ms = 3000;  // how long a run waits for its first report
    int time_left_after_ms = 1000; // how long a phase runs before its time left is shown
    int time_left_s = -1;          // the estimate shown, or -1

    // The format with the time left, when there is an estimate.
    QString text() const override;

signals:
    void finished();

public slots:
    // Shows format and runs from empty to full in duration seconds; a negative duration keeps
    // the previous one.
    void startAutoProgress(const QString& format, double duration = -1);
    // Starts a run with the current text and duration.
    void startAutoProgress();
    // One timer step.
    void increase();
    // Shows format, empty, and waits for reports; without any, the timed fill of duration
    // seconds starts after fallback_after_ms.
    void startReportedRun(const QString& format, double duration);
    // percent of reported_phase done, where the phase fills the bar from first to last (0..100 of
    // the bar's range). Ends the timed fill.
    void showReported(int reported_phase, int percent, int first, int last);
    // The work has ended: the bar is full.
    void fillUp();
    // Ends the run where it stands: no timer, no fallback, no time left.
    void stopRun();

protected:
    // The time since the run started; a seam so that runs can be checked without waiting.
    virtual qint64 elapsed_ms() const;
    // Also gives the bar the text it shows as its accessible name.
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTimeLeft(int phase, int percent, bool ends_the_bar);

    int phase = -1;            // the phase of the last report in this run
    qint64 phase_start_ms = 0; // when that phase's first report came
    int phase_start_percent = 0;
};
