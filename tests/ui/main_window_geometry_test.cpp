// Where the main window and its widgets stand at the logical DPI of the test's screen
// (QT_FONT_DPI): 96 gives the design size, 120 a scale of 1.25, 144 a scale of 1.5.

#include "resources/resource_registration.h"
#include "tests/support/log_capture.h"
#include "ui/circle.h"
#include "ui/gui_settings.h"
#include "ui/install_button.h"
#include "ui/main_window.h"
#include "ui/progress_bar.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QScreen>
#include <QtTest>

namespace {

// The figures expected at one logical DPI.
struct Expected
{
    // Device pixels for each logical pixel of the design, which is the logical DPI divided by 96:
    // 120 / 96 gives 1.25.
    double scale;
    QSize fixed_size;
    // Differs from fixed_size only where truncating and rounding part ways: 665 x 1.5 is 997.5, so
    // the window is 997 wide but is centred as if it were 998.
    QSize centring_size; // the rounded size that the window is centred with
    int top;             // below the screen's top
    QRect button;        // also the progress bar
    QPoint label_2;
    QPoint label_4;
    int label_4_width;
    QRect circle;
};

// Written out rather than computed, because the parts do not round alike. At 1.5 the button's x of
// 207 becomes 310 (310.5 truncated), while label 2's x of 37 becomes 56 (55.5 rounded up).
const QMap<int, Expected> expected_at_dpi = {
    {96,
     {1.0,
      {665, 517},
      {665, 517},
      50,
      {207, 417, 250, 40},
      {37, 32},
      {400, 32},
      228,
      {345, 208, 50, 50}}},
    {120,
     {1.25,
      {831, 646},
      {831, 646},
      63,
      {258, 521, 312, 50},
      {46, 40},
      {500, 40},
      285,
      {432, 260, 62, 62}}},
    {144,
     {1.5,
      {997, 775},
      {998, 776},
      75,
      {310, 625, 375, 60},
      {56, 48},
      {600, 48},
      342,
      {518, 313, 74, 74}}},
};

// Finds a label by a part of its text, since the label may hold markup around the words. The first
// match in child order wins, and the result is null when there is none.
QLabel* label_containing(MainWindow* window, const QString& text)
{
    for (QLabel* label : window->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label->text().contains(text))
            return label;
    }
    return nullptr;
}

} // namespace

class MainWindowGeometryTest : public QObject
{
    Q_OBJECT

    Expected expected{};
    // A member, not a local of initTestCase, so that the model passed by address outlives the
    // window.
    WindowModel model;
    // One window serves all the tests here, so a test must leave its place and size as it found
    // them. It stays null if initTestCase fails early, and deleting null does nothing.
    MainWindow* window = nullptr;

private slots:
    void initTestCase()
    {
        const int dpi = QApplication::desktop()->logicalDpiX();
        // QFAIL returns from initTestCase, and Qt Test then skips the test functions, so none of
        // them compares against the zeroed figures.
        if (!expected_at_dpi.contains(dpi))
            QFAIL(qPrintable(QStringLiteral("No figures for %1 DPI; set QT_FONT_DPI").arg(dpi)));
        expected = expected_at_dpi.value(dpi);

        if (!QFile::exists(QStringLiteral(":resources/settings_GUI.json")))
            register_resources();
        // Assigns only the GuiSettings part of the model. The firmware fields are filled in
        // afterwards, so that reading the settings cannot overwrite them.
        static_cast<GuiSettings&>(model) =
            read_settings(QStringLiteral(":resources/settings_GUI.json"));
        model.fw_name = QStringLiteral("Z4 Glint");
        model.fw_product_type = 43;
        model.fw_revision = QStringLiteral("2.10");
        LogCapture quiet;
        window = create_main_window(&model, nullptr, false);
    }

    void cleanupTestCase() { delete window; }

    void scale() { QCOMPARE(window->scale, expected.scale); }

    void windowSizeAndPosition()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(window->minimumSize(), expected.fixed_size);
        QCOMPARE(window->maximumSize(), expected.fixed_size);
        QCOMPARE(window->size(), expected.fixed_size);
        // Centred as QStyle::alignedRect does it: each half width truncated on its own.
        const int left = screen.left() + screen.width() / 2 - expected.centring_size.width() / 2;
        // With a screen 1920 wide starting at 0 and a scale of 1.5, left is 960 - 499 = 461;
        // halving the real width of 997 would give 462.
        QCOMPARE(window->geometry().topLeft(), QPoint(left, screen.top() + expected.top));
    }

    void placeWidgetsAgainKeepsThePlace()
    {
        const QRect before = window->geometry();
        // A second placing must start from the design figures again, not scale the already scaled
        // ones, and must not bring the hidden bar into view.
        window->place_widgets();
        QCOMPARE(window->geometry(), before);
        QVERIFY(window->progress_bar->isHidden());
    }

    void widgets_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("compare_size");

        QTest::newRow("install button") << "button" << expected.button << true;
        QTest::newRow("progress bar") << "bar" << expected.button << true;
        // An empty QSize has a width of -1, so widgets() checks just the position for this row.
        // The next row gives a width and a height of 0, which adds the width to the check but not
        // the height.
        QTest::newRow("heading label 2")
            << "Firmware upgrade" << QRect(expected.label_2, QSize()) << false;
        QTest::newRow("revision label 4")
            << "Firmware version:" << QRect(expected.label_4, QSize(expected.label_4_width, 0))
            << false;
        QTest::newRow("circle") << "circle" << expected.circle << true;
    }

    void widgets()
    {
        QFETCH(QString, widget);
        QFETCH(QRect, geometry);
        QFETCH(bool, compare_size);
        QWidget* found = nullptr;
        // Three fixed words select a member or the circle; any other value is taken as text to
        // look for in the labels.
        if (widget == QLatin1String("button"))
            found = window->install_button;
        else if (widget == QLatin1String("bar"))
            found = window->progress_bar;
        else if (widget == QLatin1String("circle"))
            found = window->findChild<Circle*>();
        else
            found = label_containing(window, widget);
        QVERIFY(found);
        QCOMPARE(found->pos(), geometry.topLeft());
        if (compare_size)
            QCOMPARE(found->size(), geometry.size());
        else if (geometry.width() > 0)
            QCOMPARE(found->width(), geometry.width());
    }
};

// The DPI is settled when the application starts, so one run covers one row of the table and each
// scale needs a run of its own.
QTEST_MAIN(MainWindowGeometryTest)
#include "main_window_geometry_test.moc"
