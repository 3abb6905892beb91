#pragma once

#include <QElapsedTimer>
#include <QProgressBar>
#include <QString>

class QTimer;

// A progress bar that fills itself over a given time, without progress reports: started with a
// text and a duration, it advances from a timer and emits finished() once the time is up.
class ProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    explicit ProgressBar(QWidget* parent = nullptr);

    int steps = 1;            // maximum - minimum, at least 1; set when a run starts
    int min_interval_ms = 50; // the timer never ticks faster than this
    QTimer* timer = nullptr;  // drives increase()
    QElapsedTimer clock;      // started with each run
    int duration_ms = 10000;  // length of one run

signals:
    void finished();

public slots:
    // Shows format and runs from empty to full in duration seconds; a negative duration keeps
    // the previous one.
    void startAutoProgress(QString format, double duration = -1);
    // Starts a run with the current text and duration.
    void startAutoProgress();
    // One timer step.
    void increase();

protected:
    // The time since the run started; a seam so that runs can be checked without waiting.
    virtual qint64 elapsed_ms() const;
};
