// ProgressBar, Circle and the embedded fonts.

#include "resources/resource_registration.h"
#include "tests/support/log_capture.h"
#include "tests/ui/setting_builders.h"
#include "ui/circle.h"
#include "ui/fonts.h"
#include "ui/progress_bar.h"

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

// Checks how a ProgressBar fills by the clock and by reports, where a Circle lies and which pixels
// it covers, and what loading the fonts returns and logs. Most cases are tables: a _data method
// supplies the rows and the method of the same name runs once for each. ClockedBar supplies the
// elapsed time where exact values matter; the cases that wait run the real timers with short
// delays. The declaration here lets a CircleSetting be a table column.
Q_DECLARE_METATYPE(CircleSetting)

namespace {

// A progress bar whose clock is read from a list, so that a run can be checked at any elapsed
// time without waiting. The last reading repeats.
class ClockedBar : public ProgressBar
{
public:
    using ProgressBar::ProgressBar;
    // elapsed_ms() is const; consuming a reading is no observable change of the bar.
    mutable QList<qint64> readings;

protected:
    // Replaces the bar's own clock, so that increase() and showReported() reckon with the readings
    // a test has set.
    qint64 elapsed_ms() const override
    {
        // The last reading is kept, so it does not matter how often the bar asks: {200, 500} gives
        // 200 once and 500 from then on.
        if (readings.size() > 1)
            return readings.takeFirst();
        // value(0) gives 0 for an empty list, so a bar without readings stands at the start of its
        // run.
        return readings.value(0);
    }
};

// The circle as painted over a transparent image of its own size.
QImage painted(Circle& circle)
{
    // DrawChildren without DrawWindowBackground leaves the widget's background out, so that a
    // pixel the circle does not paint keeps alpha 0.
    QImage image(circle.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    circle.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

// Each bar and circle case builds its own widgets, so no run carries over into the next. The fonts
// belong to the whole application and stay loaded once a case has loaded them.
class WidgetsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The fonts may already be there when the resources are linked in; they are registered
        // only if the file is not found.
        if (!QFile::exists(QStringLiteral(":resources/VanteloSans-Regular.otf")))
            register_resources();
    }

    // --- ProgressBar ---

    void barAtConstruction()
    {
        ProgressBar bar;
        QCOMPARE(bar.minimum(), 0);
        QCOMPARE(bar.maximum(), 100);
        QCOMPARE(bar.duration_ms, 10000);
        QCOMPARE(bar.min_interval_ms, 50);
        QVERIFY(!bar.timer->isActive());
        // As a child of the bar the timer is deleted with it and cannot tick for a bar that is
        // gone.
        QCOMPARE(bar.timer->parent(), &bar);
        const QString style = bar.styleSheet();
        QCOMPARE(style.size(), 181);
        QCOMPARE(style, QStringLiteral("\nQProgressBar {\n    border: 2px solid grey;\n"
                                       "    border-radius: 5px;\n    text-align: center;\n}\n\n"
                                       "QProgressBar::chunk {\n"
                                       "    background-color: rgba(160,240,140,100%);\n"
                                       "    width: 5px;\n}\n"));
    }

    // The seconds become whole milliseconds, at least 1, and the interval is a hundredth of that,
    // at least 50 ms. 60 s gives 60000 / 100 = 600; 0.5 s gives 5, raised to 50; 8.0009 s is cut
    // to 8000 ms and gives 80. A negative duration leaves the 10000 ms set at construction.
    void startRun_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("duration_ms");
        QTest::addColumn<int>("interval");

        QTest::newRow("zero seconds") << 0.0 << 1 << 50;
        QTest::newRow("0.0004 s rounds down to nothing") << 0.0004 << 1 << 50;
        QTest::newRow("half a second ticks at the minimum") << 0.5 << 500 << 50;
        QTest::newRow("ten seconds") << 10.0 << 10000 << 100;
        QTest::newRow("sixty seconds") << 60.0 << 60000 << 600;
        QTest::newRow("milliseconds truncated") << 8.0009 << 8000 << 80;
        QTest::newRow("negative keeps the default") << -1.0 << 10000 << 100;
    }

    void startRun()
    {
        QFETCH(double, duration);
        QFETCH(int, duration_ms);
        QFETCH(int, interval);
        ProgressBar bar;
        // A value other than 0 and a hidden bar, so that the checks below show that the start
        // itself resets the value and makes the bar visible.
        bar.setValue(40);
        bar.hide();
        bar.startAutoProgress(QStringLiteral("Upgrading firmware"), duration);
        QCOMPARE(bar.duration_ms, duration_ms);
        QCOMPARE(bar.timer->interval(), interval);
        QVERIFY(bar.timer->isActive());
        QVERIFY(!bar.timer->isSingleShot());
        QVERIFY(bar.clock.isValid());
        QCOMPARE(bar.steps, 100);
        QCOMPARE(bar.value(), 0);
        QCOMPARE(bar.format(), QStringLiteral("Upgrading firmware"));
        QVERIFY(bar.isVisible());
    }

    void runWithoutDurationKeepsThePreviousOne()
    {
        ProgressBar bar;
        bar.startAutoProgress(QStringLiteral("first"), 60);
        bar.startAutoProgress(QStringLiteral("second"));
        QCOMPARE(bar.duration_ms, 60000);
        QCOMPARE(bar.format(), QStringLiteral("second"));
        // Stopped first, so that the active timer checked at the end can only come from the start
        // without arguments, which keeps both the duration and the format.
        bar.timer->stop();
        bar.startAutoProgress();
        QCOMPARE(bar.duration_ms, 60000);
        QCOMPARE(bar.format(), QStringLiteral("second"));
        QCOMPARE(bar.timer->interval(), 600);
        QVERIFY(bar.timer->isActive());
    }

    // The value is the elapsed share of the duration in percent, cut to a whole number: 17999 of
    // 60000 ms is 29.99 and shows 29. The run ends only once the duration is exceeded, so at
    // exactly 60000 ms the bar is full but still running. In the last row 50 ms of a 1 ms run
    // would be 5000 percent; the value has to be held at 100, because QProgressBar ignores one
    // outside its range.
    void increase_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("finished");

        QTest::newRow("60 s run at 30 s") << 60.0 << qint64(30000) << 50 << false;
        QTest::newRow("value truncated") << 60.0 << qint64(17999) << 29 << false;
        QTest::newRow("at start") << 60.0 << qint64(0) << 0 << false;
        QTest::newRow("exactly at the duration") << 60.0 << qint64(60000) << 100 << false;
        QTest::newRow("just past the duration") << 60.0 << qint64(60001) << 100 << true;
        QTest::newRow("1 ms run at its first tick") << 0.0004 << qint64(50) << 100 << true;
    }

    void increase()
    {
        QFETCH(double, duration);
        QFETCH(qint64, elapsed);
        QFETCH(int, value);
        QFETCH(bool, finished);
        ClockedBar bar;
        bar.startAutoProgress(QStringLiteral("run"), duration);
        QSignalSpy spy(&bar, &ProgressBar::finished);
        bar.readings = {elapsed};
        // Called by hand: no event loop runs in this case, so the real timer adds no tick of its
        // own.
        bar.increase();
        QCOMPARE(bar.value(), value);
        QCOMPARE(spy.count(), finished ? 1 : 0);
        QCOMPARE(bar.timer->isActive(), !finished);
    }

    void timerDrivesTheRunToItsEnd()
    {
        ProgressBar bar;
        QSignalSpy spy(&bar, &ProgressBar::finished);
        // A duration of 0 becomes 1 ms, so the first tick, 50 ms after the start, is already past
        // the end. The 5 seconds below are only an upper bound for a slow machine.
        bar.startAutoProgress(QStringLiteral("Uploading & verifying"), 0);
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(bar.value(), 100);
        QVERIFY(!bar.timer->isActive());
        QCOMPARE(bar.format(), QStringLiteral("Uploading & verifying"));
    }

    void reportedRun_data()
    {
        QTest::addColumn<QString>("format");
        // Each report: "phase percent first last elapsed_ms".
        QTest::addColumn<QStringList>("reports");
        // After each report: "value | text".
        QTest::addColumn<QStringList>("shown");

        // A report's percentage is mapped to the phase's stretch of the bar, from first to last:
        // 50 percent of 50 to 100 is 50 + 25 = 75. The final report would give 100 but shows 99,
        // as only fillUp() may fill the bar.
        QTest::newRow("erase and write fill the two halves, never full")
            << "Upgrading firmware"
            << QStringList{"0 0 0 50 0",     "0 50 0 50 200",   "0 100 0 50 400",
                           "1 0 50 100 450", "1 50 50 100 600", "1 100 50 100 800"}
            << QStringList{"0 | Upgrading firmware",  "25 | Upgrading firmware",
                           "50 | Upgrading firmware", "50 | Upgrading firmware",
                           "75 | Upgrading firmware", "99 | Upgrading firmware"};
        // 40 percent of 0 to 50 is 20; the later 20 percent would be 10, and the bar does not go
        // back.
        QTest::newRow("a lower percentage leaves the bar where it is")
            << "Upgrading firmware" << QStringList{"0 40 0 50 0", "0 20 0 50 100"}
            << QStringList{"20 | Upgrading firmware", "20 | Upgrading firmware"};
        // The rest is reckoned from the pace so far and rounded up: 20 percent in 1000 ms leaves
        // 80 percent, or 4 s; 50 percent in 2500 ms leaves 2.5 s, shown as 3. At 500 ms the phase
        // is too young for a figure.
        QTest::newRow("time left once the phase has run a second")
            << "Uploading & verifying"
            << QStringList{"2 0 0 100 0", "2 10 0 100 500", "2 20 0 100 1000", "2 50 0 100 2500"}
            << QStringList{"0 | Uploading & verifying", "10 | Uploading & verifying",
                           "20 | Uploading & verifying (4 s left)",
                           "50 | Uploading & verifying (3 s left)"};
        // The erase's pace says nothing of the write's: a figure from it would grow when the
        // write begins.
        QTest::newRow("no estimate before the phase that ends the bar")
            << "Upgrading firmware"
            << QStringList{"0 0 0 50 0", "0 50 0 50 1000", "1 0 50 100 1100", "1 40 50 100 2100"}
            << QStringList{"0 | Upgrading firmware", "25 | Upgrading firmware",
                           "50 | Upgrading firmware", "70 | Upgrading firmware (2 s left)"};
        // At 3000 ms the pace alone would give 3000 * 45 / 55 = 2454 ms, so 3 s, but the 1 s
        // already shown stays. The value is cut here too: 50 + 27.5 shows 77.
        QTest::newRow("a slower stretch never makes the time left grow")
            << "Upgrading firmware"
            << QStringList{"1 0 50 100 0", "1 50 50 100 1000", "1 55 50 100 3000",
                           "1 90 50 100 3500"}
            << QStringList{"50 | Upgrading firmware", "75 | Upgrading firmware (1 s left)",
                           "77 | Upgrading firmware (1 s left)",
                           "95 | Upgrading firmware (1 s left)"};
        // Without a percent gained since the phase's first report there is no pace to reckon with,
        // even after 1500 ms.
        QTest::newRow("no estimate while the percentage stands still")
            << "Upgrading firmware" << QStringList{"1 30 50 100 0", "1 30 50 100 1500"}
            << QStringList{"65 | Upgrading firmware", "65 | Upgrading firmware"};
    }

    void reportedRun()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, reports);
        QFETCH(QStringList, shown);
        ClockedBar bar;
        bar.startReportedRun(format, 60);
        QStringList seen;
        for (const QString& report : reports) {
            const QStringList n = report.split(' ');
            // One reading for each report; the report's fifth number is the elapsed time, the
            // first four are the arguments of showReported().
            bar.readings = {n[4].toLongLong()};
            bar.showReported(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
            seen << QStringLiteral("%1 | %2").arg(bar.value()).arg(bar.text());
        }
        QCOMPARE(seen, shown);
        // After reports neither the timed fill nor the wait for it may be pending, or the clock
        // would move the bar as well.
        QVERIFY(!bar.timer->isActive());
        QVERIFY(!bar.fallback->isActive());

        // The text has to be the bare format again, also in the rows whose last report showed a
        // time left.
        bar.fillUp();
        QCOMPARE(bar.value(), 100);
        QCOMPARE(bar.text(), format);
    }

    // A tool that draws no progress: the bar waits, then fills with the clock as before.
    void runWithoutReportsFallsBackToTheTimedFill()
    {
        ProgressBar bar;
        // Set before the start, so that the run waits 20 ms for a first report and the test stays
        // short.
        bar.fallback_after_ms = 20;
        QSignalSpy spy(&bar, &ProgressBar::finished);
        bar.startReportedRun(QStringLiteral("Uploading & verifying"), 0);
        // No events have been handled yet, so these checks see the bar while it is still waiting:
        // visible, empty, and with only the fallback armed.
        QCOMPARE(bar.value(), 0);
        QVERIFY(!bar.timer->isActive());
        QVERIFY(bar.fallback->isActive());
        QVERIFY(bar.isVisible());
        QVERIFY(spy.wait(5000));
        QCOMPARE(bar.value(), 100);
        QCOMPARE(bar.format(), QStringLiteral("Uploading & verifying"));
    }

    // Once a report has come, the clock no longer moves the bar, however long the tool runs.
    void reportEndsTheFallback()
    {
        ProgressBar bar;
        bar.fallback_after_ms = 20;
        QSignalSpy spy(&bar, &ProgressBar::finished);
        bar.startReportedRun(QStringLiteral("Upgrading firmware"), 0);
        bar.showReported(0, 10, 0, 50);
        // Long enough to notice a fallback that was not cancelled: 20 ms of waiting and a first
        // tick 50 ms later would have filled the bar and emitted finished() after about 70 ms. The
        // value stays at the report's 10 percent of 0 to 50, which is 5.
        QTest::qWait(100);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(bar.value(), 5);
    }

    // A bar hidden while it waits for reports stays hidden.
    void stoppedRunStaysStill()
    {
        ProgressBar bar;
        bar.fallback_after_ms = 20;
        bar.startReportedRun(QStringLiteral("Upgrading firmware"), 0);
        // Has to cancel the waiting fallback as well: a timed fill shows the bar when it starts,
        // so 20 ms later it would bring the hidden bar back.
        bar.stopRun();
        bar.hide();
        QTest::qWait(100);
        QVERIFY(bar.isHidden());
        QCOMPARE(bar.value(), 0);
    }

    // --- Circle ---

    void circleGeometry_data()
    {
        // x and y are the centre, and the widget is the square around the circle: 370 - 25 = 345
        // and 233 - 25 = 208, with sides of 2 * 25 = 50. With radius 0 an empty rectangle is left
        // at the centre itself.
        QTest::addColumn<CircleSetting>("setting");
        QTest::addColumn<QRect>("geometry");

        QTest::newRow("disc of the settings")
            << circle(QString(), 370, 233, 25, 25, Qt::red) << QRect(345, 208, 50, 50);
        QTest::newRow("scaled disc")
            << circle(QString(), 463, 291, 31, 31, Qt::red) << QRect(432, 260, 62, 62);
        QTest::newRow("radius 0") << circle(QString(), 10, 20, 0, 0, Qt::red)
                                  << QRect(10, 20, 0, 0);
    }

    void circleGeometry()
    {
        QFETCH(CircleSetting, setting);
        QFETCH(QRect, geometry);
        // Declared before the circle, so that the circle is destroyed first and leaves its parent;
        // the other way round the parent would delete an object on the stack.
        QWidget parent;
        Circle circle(setting, &parent);
        QCOMPARE(circle.geometry(), geometry);
        // Equal minimum and maximum sizes keep a layout or a resize from changing the square.
        QCOMPARE(circle.minimumSize(), geometry.size());
        QCOMPARE(circle.maximumSize(), geometry.size());
        QCOMPARE(circle.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(circle.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(circle.backgroundRole(), QPalette::Base);
        QCOMPARE(circle.color, setting.color);
    }

    // Pixels count from the corner of the circle's own square, so the centre is at (radius,
    // radius). The ring's stroke of 4 lies inside its radius of 20: (20, 1) is 19 from the centre
    // and covered, (20, 8) is 12 away and open. The corner pixel (2, 2) is about 32 from the
    // disc's centre, beyond its radius of 25.
    void circlePainting_data()
    {
        QTest::addColumn<int>("radius");
        QTest::addColumn<int>("pen_width");
        QTest::addColumn<QPoint>("pixel");
        QTest::addColumn<bool>("painted");

        QTest::newRow("disc centre") << 25 << 25 << QPoint(25, 25) << true;
        QTest::newRow("disc between centre and edge") << 25 << 25 << QPoint(15, 30) << true;
        QTest::newRow("disc at its left edge") << 25 << 25 << QPoint(0, 25) << true;
        QTest::newRow("disc outside, in the corner") << 25 << 25 << QPoint(2, 2) << false;
        QTest::newRow("ring centre is open") << 20 << 4 << QPoint(20, 20) << false;
        QTest::newRow("ring stroke at the top") << 20 << 4 << QPoint(20, 1) << true;
        QTest::newRow("ring inside the stroke") << 20 << 4 << QPoint(20, 8) << false;
    }

    void circlePainting()
    {
        QFETCH(int, radius);
        QFETCH(int, pen_width);
        QFETCH(QPoint, pixel);
        QFETCH(bool, painted);
        QWidget parent;
        // The leading :: is needed because the variable being declared hides the function of the
        // same name; the same holds for painted further down.
        Circle circle(::circle(QString(), 100, 100, radius, pen_width, QColor(255, 0, 0, 255)),
                      &parent);
        // Antialiasing leaves partial coverage near the stroke's edges (the disc keeps a
        // half-pixel hole at its centre), so mostly covered counts as painted.
        const int alpha = qAlpha(::painted(circle).pixel(pixel));
        // An open pixel has to be untouched, with alpha exactly 0, so a row for one must keep
        // clear of the antialiased edges.
        if (painted)
            QVERIFY2(alpha > 128, qPrintable(QString::number(alpha)));
        else
            QCOMPARE(alpha, 0);
    }

    void zeroRadiusPaintsNothing()
    {
        QWidget parent;
        parent.resize(20, 20);
        // A pen of width 0 still draws a line one pixel wide in Qt, so a circle without a radius
        // has to leave out the painting altogether.
        Circle circle(::circle(QString(), 10, 10, 0, 0, Qt::red), &parent);
        QImage image(parent.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // The parent is rendered because the circle's own size is empty and would give an image
        // without pixels.
        parent.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(image.pixel(10, 10), qRgba(0, 0, 0, 0));
    }

    // --- Fonts ---

    void missingFontFile()
    {
        LogCapture log;
        QCOMPARE(load_font(QStringLiteral(":/nope.otf")), QString());
        // The two spaces and the quotes come from the debug stream, which puts a space after each
        // item and quotes a QString.
        QCOMPARE(log.lines(), QStringList{"Unable to load font from  \":/nope.otf\""});
    }

    // Captures the log before the fonts are set, since exactly one line is expected. QSKIP leaves
    // the method at once, so nothing after it is checked for that family.
    void defaultFont()
    {
        LogCapture log;
        set_default_font();
        if (app_font_family == QLatin1String("Cantarell"))
            QSKIP("The font resource still holds the stand-in family \"Cantarell\"");
        QCOMPARE(app_font_family, QStringLiteral("Vantelo Sans"));
        QCOMPARE(log.lines(), QStringList{"Load/set default font: \"Vantelo Sans\""});
        const QFont font = QGuiApplication::font();
        QCOMPARE(font.family(), QStringLiteral("Vantelo Sans"));
        QCOMPARE(font.pointSize(), 11);
        QCOMPARE(font.weight(), int(QFont::Normal));
        QVERIFY(!font.italic());
        // The bold file has to join the same family; without it Qt would thicken the regular
        // glyphs for bold text.
        QVERIFY(QFontDatabase().styles(app_font_family).contains(QStringLiteral("Bold")));

        // The files are added once; later calls only return the family.
        log.clear();
        // The log was emptied just before, so the empty list below shows that this call reported
        // nothing, and the count of 1 that the family was not added twice.
        QCOMPARE(load_fonts(), QStringLiteral("Vantelo Sans"));
        QCOMPARE(QFontDatabase().families().count(QStringLiteral("Vantelo Sans")), 1);
        QCOMPARE(log.lines(), QStringList());
    }
};

// Widgets need a QApplication, which this macro creates before the cases run. The .moc file is
// included because the class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
