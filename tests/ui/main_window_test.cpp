// The main window at the design DPI: labels, the install button, keys, the download mode and
// its log lines, and the screen factors.

#include "base/platform.h"
#include "resources/resource_registration.h"
#include "tests/support/log_capture.h"
#include "ui/circle.h"
#include "ui/install_button.h"
#include "ui/main_window.h"
#include "ui/progress_bar.h"

#include <QAccessible>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Qt Test stores the values of data columns in QVariant, so both types must be known to the
// meta-type system before addColumn and QFETCH use them. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(PlatformOS)
Q_DECLARE_METATYPE(LabelSetting)

namespace {
// Compared character by character with the label's style sheet, so the spacing counts too. This is
// the style of a setting whose white flag is true, although the colour is a grey.
const QString grey_style =
    QStringLiteral("QLabel { background-color : rgba(0,0,0,0%); color : rgba(175,175,175,100%); }");
// The style of a setting whose white flag is false.
const QString black_style =
    QStringLiteral("QLabel { background-color : rgba(0,0,0,0%); color : black; }");
const QString status_text = QStringLiteral("No unit");

// Only direct children count: a label nested inside another widget of the window is left out. They
// come in child order, which the tests comparing whole lists rely on.
QList<QLabel*> labels_of(MainWindow* window)
{
    return window->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
}

QStringList texts_of(MainWindow* window)
{
    QStringList texts;
    for (QLabel* label : labels_of(window))
        texts << label->text();
    return texts;
}

// The defaults of -1 stand for "no position". Fields not set here, such as size, font, white and
// create, keep the defaults of LabelSetting, and a test changes them on the returned value.
LabelSetting label_setting(const QString& id, const QString& text, int x = -1, int y = -1)
{
    LabelSetting setting;
    setting.id = id;
    setting.text = text;
    setting.x = x;
    setting.y = y;
    return setting;
}

// A model with the status text the window requires and the given labels after it.
WindowModel model_with(const QList<LabelSetting>& labels)
{
    WindowModel model;
    model.valid = true;
    model.labels << label_setting(QStringLiteral("status_noDev"), status_text) << labels;
    return model;
}

// Needs the whole text to be equal, markup and line ends included. Returns null when no label
// matches, so callers check the result before using it.
QLabel* label_with_text(MainWindow* window, const QString& text)
{
    for (QLabel* label : labels_of(window)) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}
} // namespace

// Each test builds a window of its own, so the download mode, focus and texts never carry over
// from one test to the next. Only the embedded settings are shared; a test that needs other
// settings makes its own model.
class MainWindowTest : public QObject
{
    Q_OBJECT

    WindowModel embedded;

    // A window built from the model; the log of building it is dropped.
    std::unique_ptr<MainWindow> build(WindowModel* model, bool use_simulator = false)
    {
        // Lives until the window has been returned, so a capture that the caller opens afterwards
        // starts empty.
        LogCapture quiet;
        return std::unique_ptr<MainWindow>(create_main_window(model, nullptr, use_simulator));
    }

private slots:
    void initTestCase()
    {
        if (!QFile::exists(QStringLiteral(":resources/settings_GUI.json")))
            register_resources();
        // Replaces just the GuiSettings part; the firmware values follow, so the read cannot undo
        // them.
        static_cast<GuiSettings&>(embedded) =
            read_settings(QStringLiteral(":resources/settings_GUI.json"));
        embedded.fw_name = QStringLiteral("Z4 Glint");
        embedded.fw_product_type = 43;
        // Text, not a number: as a number, 2.10 would lose its last zero in the label.
        embedded.fw_revision = QStringLiteral("2.10");
    }

    void logOfBuilding()
    {
        LogCapture log;
        // Calls create_main_window directly, because build() would swallow the very lines under
        // test.
        std::unique_ptr<MainWindow> window(create_main_window(&embedded, nullptr, false));
        // The negative lookahead keeps each line that does not begin with this phrase. Some Qt
        // platform plugins, such as the offscreen one, print it, and it says nothing about the
        // window.
        const QStringList lines = log.lines().filter(
            QRegularExpression(QStringLiteral("^(?!This plugin does not support)")));
        // The logged text still shows %1, although the finished label shows 2.10. The last two
        // lines come from switching the download mode off while building. The double spaces are
        // part of the output and must stay.
        QCOMPARE(lines, (QStringList{
                            "Overriding width to  228 for text: \"<span "
                            "style=\\\"font-size:20pt\\\">\\r\\nFirmware version:\\n<br>\\r\\n%1</"
                            "span>\"",
                            "MainWindow downloadMode: setEnabled false",
                            "Download  disabled",
                        }));
    }

    void labelsCreated_data()
    {
        QTest::addColumn<bool>("use_simulator");
        QTest::addColumn<QStringList>("extra");

        QTest::newRow("normal mode") << false << QStringList{};
        QTest::newRow("simulator mode") << true << QStringList{"Simulator mode"};
    }

    void labelsCreated()
    {
        QFETCH(bool, use_simulator);
        QFETCH(QStringList, extra);
        std::unique_ptr<MainWindow> window = build(&embedded, use_simulator);
        // The texts are read from the settings, so rewording them there does not break the test,
        // but adding, dropping or reordering labels does. Labels 2 and 4 have their %1 filled with
        // the firmware name and revision.
        const QStringList expected =
            QStringList{
                embedded.label_text("2").arg("Z4 Glint"),
                embedded.label_text("4").arg("2.10"),
                embedded.label_text("5"),
                embedded.label_text("7a"),
                embedded.label_text("7b"),
                embedded.label_text("9"),
                embedded.label_text("status_noDev"),
            } +
            extra;
        QCOMPARE(texts_of(window.get()), expected);
        // The member must refer to the status label itself, since later messages are shown by
        // setting its text.
        QCOMPARE(window->status_label->text(), embedded.label_text("status_noDev"));
        for (QLabel* label : labels_of(window.get())) {
            // A child widget counts as visible only when its window is shown as well, so this also
            // proves that building shows the window.
            QVERIFY(label->isVisible());
            QCOMPARE(label->styleSheet(), grey_style);
        }
    }

    void alignment_data()
    {
        // The id alone decides the alignment; the text is the same in each row. Ids 2 and 3 go to
        // the top left, 4 and 4_hdr to the top right, and the last row stands for ids without a
        // rule, which are centred vertically.
        QTest::addColumn<QString>("id");
        QTest::addColumn<Qt::Alignment>("alignment");

        QTest::newRow("heading 2") << "2" << Qt::Alignment(Qt::AlignLeft | Qt::AlignTop);
        QTest::newRow("header 3") << "3" << Qt::Alignment(Qt::AlignLeft | Qt::AlignTop);
        QTest::newRow("revision 4") << "4" << Qt::Alignment(Qt::AlignRight | Qt::AlignTop);
        QTest::newRow("revision header 4_hdr")
            << "4_hdr" << Qt::Alignment(Qt::AlignRight | Qt::AlignTop);
        QTest::newRow("any other") << "5" << Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

    void alignment()
    {
        QFETCH(QString, id);
        QFETCH(Qt::Alignment, alignment);
        WindowModel model = model_with({label_setting(id, QStringLiteral("aligned"))});
        std::unique_ptr<MainWindow> window = build(&model);
        QLabel* label = label_with_text(window.get(), QStringLiteral("aligned"));
        QVERIFY(label);
        QCOMPARE(label->alignment(), alignment);
    }

    void labelPosition_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QPoint>("pos");

        // The position comes through unchanged only at a scale of 1, so this row needs a screen of
        // 96 logical DPI.
        QTest::newRow("both given") << 10 << 20 << QPoint(10, 20);
        // A 0 in one coordinate discards the other as well: x 0 with y 100 gives (0, 0), not (0,
        // 100).
        QTest::newRow("x 0 stays at the origin") << 0 << 100 << QPoint(0, 0);
        QTest::newRow("y 0 stays at the origin") << 100 << 0 << QPoint(0, 0);
        QTest::newRow("no position") << -1 << -1 << QPoint(0, 0);
    }

    void labelPosition()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QPoint, pos);
        WindowModel model = model_with({label_setting("p", "placed", x, y)});
        std::unique_ptr<MainWindow> window = build(&model);
        QLabel* label = label_with_text(window.get(), QStringLiteral("placed"));
        QVERIFY(label);
        QCOMPARE(label->pos(), pos);
    }

    void labelSkipped_data()
    {
        QTest::addColumn<LabelSetting>("setting");

        LabelSetting hidden = label_setting("x", "hidden");
        // The text is not empty, so it is the create flag alone that suppresses this label.
        hidden.create = false;
        QTest::newRow("create false") << hidden;
        // The opposite case: create keeps its default, and the empty text is the reason for having
        // no label.
        QTest::newRow("empty text") << label_setting("x", "");
        LabelSetting debug = label_setting("debug_mode", "hidden");
        debug.create = false;
        QTest::newRow("debug_mode") << debug;
    }

    void labelSkipped()
    {
        QFETCH(LabelSetting, setting);
        WindowModel model = model_with({setting});
        // Built in simulator mode, which adds a label to the window of the embedded settings. With
        // this model even that mode must leave nothing but the status label.
        std::unique_ptr<MainWindow> window = build(&model, true);
        QCOMPARE(texts_of(window.get()), QStringList{status_text});
    }

    void labelLooks_data()
    {
        QTest::addColumn<bool>("white");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("text");
        // The number of line feeds in the text plus one; the height of the label follows from it.
        QTest::addColumn<int>("lines");

        QTest::newRow("grey, one line") << true << grey_style << "one line" << 1;
        QTest::newRow("black, two lines") << false << black_style << "one\ntwo" << 2;
        // Three line feeds make four lines. Neither the carriage returns nor the <br> add to the
        // count, although the <br> breaks the line on screen.
        QTest::newRow("rich text with CR LF")
            << true << grey_style << "<b>\r\none</b>\n<br>\r\ntwo" << 4;
    }

    void labelLooks()
    {
        QFETCH(bool, white);
        QFETCH(QString, style);
        QFETCH(QString, text);
        QFETCH(int, lines);
        LabelSetting setting = label_setting("look", text);
        setting.white = white;
        WindowModel model = model_with({setting});
        std::unique_ptr<MainWindow> window = build(&model);
        QLabel* label = label_with_text(window.get(), text);
        QVERIFY(label);
        QCOMPARE(label->styleSheet(), style);
        // The whole text, markup included, is measured as one string.
        const QFontMetrics metrics(label->font());
        // The width is the advance of the complete string, not of its longest line: "one\ntwo" is
        // measured as one run. Taking the metrics from the label's own font keeps the check
        // independent of the screen's DPI.
        QCOMPARE(label->size(), QSize(metrics.horizontalAdvance(text), lines * metrics.height()));
    }

    void labelFont()
    {
        LabelSetting setting = label_setting("f", "sized");
        setting.size = 12;
        // QFont::family() reports the family that was asked for, so the test does not need a font
        // of this name to be installed.
        setting.font = QStringLiteral("Serif");
        WindowModel model = model_with({setting});
        std::unique_ptr<MainWindow> window = build(&model);
        QLabel* label = label_with_text(window.get(), QStringLiteral("sized"));
        QVERIFY(label);
        QCOMPARE(label->font().family(), QStringLiteral("Serif"));
        // A Windows build makes its labels 1.3 times larger.
        const double dpi = QGuiApplication::primaryScreen()->physicalDotsPerInch();
        // Computed from the screen at hand, since the physical DPI differs between machines;
        // labelPixelSize checks fixed figures.
        const double factor = dpi / 110 * (compiled_platform == windows ? 1.3 : 1.0);
        QCOMPARE(label_pixel_factor, factor);
        // The product is truncated, not rounded: at 96 DPI without the Windows factor, 12 x 96 /
        // 110 is 10.47 and gives 10.
        QCOMPARE(label->font().pixelSize(), int(12 * factor));
    }

    void labelPixelSize_data()
    {
        QTest::addColumn<PlatformOS>("platform");
        QTest::addColumn<double>("physical_dpi");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pixel_size");

        // 96 / 110 x 1.3 x 12 is 13.6, which is cut to 13; rounding would give 14. At 120 DPI the
        // same sum is 17.02 and gives 17.
        QTest::newRow("Windows at 96 DPI") << windows << 96.0 << 12 << 13;
        QTest::newRow("Windows at 120 DPI") << windows << 120.0 << 12 << 17;
        QTest::newRow("Linux at 96 DPI") << Linux << 96.0 << 12 << 10;
        QTest::newRow("macOS at 96 DPI") << macOS << 96.0 << 12 << 10;
        // At 110 DPI the factor is exactly 1, so the size in the settings is the pixel size.
        QTest::newRow("Linux at 110 DPI") << Linux << 110.0 << 12 << 12;
    }

    void labelPixelSize()
    {
        QFETCH(PlatformOS, platform);
        QFETCH(double, physical_dpi);
        QFETCH(int, size);
        QFETCH(int, pixel_size);
        // Platform and DPI are passed in as arguments, so the figures of each platform can be
        // checked on any of them.
        QCOMPARE(label_pixel_size(size, label_pixel_factor_for(platform, physical_dpi)),
                 pixel_size);
    }

    void windowScale_data()
    {
        QTest::addColumn<PlatformOS>("platform");
        QTest::addColumn<double>("logical_dpi");
        QTest::addColumn<double>("scale");

        // macOS keeps a scale of 1 whatever the DPI. The other platforms divide by 96, so 120
        // gives 1.25 and 144 gives 1.5.
        QTest::newRow("macOS ignores the DPI") << macOS << 120.0 << 1.0;
        QTest::newRow("Windows at 96 DPI") << windows << 96.0 << 1.0;
        QTest::newRow("Windows at 120 DPI") << windows << 120.0 << 1.25;
        QTest::newRow("Linux at 144 DPI") << Linux << 144.0 << 1.5;
    }

    void windowScale()
    {
        QFETCH(PlatformOS, platform);
        QFETCH(double, logical_dpi);
        QFETCH(double, scale);
        // QCOMPARE allows doubles a tiny relative difference, so the division need not be exact to
        // the last bit.
        QCOMPARE(window_scale(platform, logical_dpi), scale);
    }

    void windowParts()
    {
        std::unique_ptr<MainWindow> window = build(&embedded);
        QCOMPARE(window->styleSheet(),
                 QStringLiteral("QMainWindow { border-image:url(\"://resources/background.jpg\") "
                                "0 0 0 0 stretch stretch; }"));
        QVERIFY(window->isVisible());
        QCOMPARE(window->centralWidget(), window->central_widget);

        InstallButton* button = window->install_button;
        QCOMPARE(button->objectName(), QStringLiteral("GUI_8"));
        QCOMPARE(button->text(), QStringLiteral("4. Click here to start upgrade"));
        QVERIFY(!button->isFlat());
        // A new window starts with the download mode off, and the button's enabled state follows
        // that mode.
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->minimumHeight(), 30);
        // isHidden() asks whether the bar itself was hidden, whereas !isVisible() would also hold
        // for a bar whose window is not shown.
        QVERIFY(window->progress_bar->isHidden());

        // Later siblings are drawn over earlier ones: the bar over the labels, the circle on
        // top of everything.
        QStringList order;
        // Qt keeps sibling widgets in children() in stacking order, the lowest first, so this list
        // shows what is drawn over what.
        for (QObject* child : window->children()) {
            // Leaves out children that are not widgets, such as the layout of the main window, as
            // they have no place in the stacking.
            if (child->isWidgetType())
                order << child->metaObject()->className();
        }
        // Keeps the first entry of each class name, so the row of labels shrinks to a single
        // "QLabel".
        order.removeDuplicates();
        QCOMPARE(order,
                 (QStringList{"QWidget", "InstallButton", "QLabel", "ProgressBar", "Circle"}));
        QVERIFY(window->findChild<Circle*>()->isVisible());
    }

    void installClicked()
    {
        std::unique_ptr<MainWindow> window = build(&embedded);
        LogCapture log;
        // A disabled button ignores clicks, so it is enabled first. That logs lines of its own,
        // which the clear() drops before the click.
        window->enableDownload();
        log.clear();
        QTest::mouseClick(window->install_button, Qt::LeftButton);
        QCOMPARE(log.lines(), QStringList{"Install clicked"});
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("finished");
        QTest::addColumn<int>("changed");

        QTest::newRow("Q") << int(Qt::Key_Q) << Qt::KeyboardModifiers() << 1 << 0;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << 1 << 0;
        // Modifiers make no difference: Ctrl+Q finishes just as Q does, and Shift+A switches the
        // mode just as A does.
        QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << Qt::KeyboardModifiers(Qt::ControlModifier) << 1
                                << 0;
        QTest::newRow("A") << int(Qt::Key_A) << Qt::KeyboardModifiers() << 0 << 1;
        QTest::newRow("Shift+A") << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0
                                 << 1;
        QTest::newRow("another key") << int(Qt::Key_B) << Qt::KeyboardModifiers() << 0 << 0;
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, finished);
        QFETCH(int, changed);
        std::unique_ptr<MainWindow> window = build(&embedded);
        // Both spies are attached after building, so the signals they count come from the key
        // alone.
        QSignalSpy finished_spy(window.get(), &MainWindow::finished);
        QSignalSpy changed_spy(window.get(), &MainWindow::downloadModeChanged);
        LogCapture log;
        QTest::keyClick(window.get(), Qt::Key(key), modifiers);
        QCOMPARE(finished_spy.count(), finished);
        QCOMPARE(changed_spy.count(), changed);
        // The window starts with the mode off, so a single change means that it is now on.
        QCOMPARE(window->downloadMode, changed == 1);
        QCOMPARE(window->install_button->isEnabled(), changed == 1);
        // The finishing keys only emit finished(); closing the window is left to whoever receives
        // the signal.
        QVERIFY(window->isVisible());
        // The lines logged by a mode change are checked in downloadSlots; the keys that change
        // nothing must log nothing.
        if (changed == 0)
            QCOMPARE(log.lines(), QStringList());
    }

    // With the focus on the install button, the keys that press a button press it, as a click
    // does, and only while it is enabled.
    void buttonKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("lines");

        const QStringList clicked{"Install clicked"};
        QTest::newRow("Space") << int(Qt::Key_Space) << true << clicked;
        // Qt's push buttons react to Space by themselves, but to Return and Enter only when they
        // are default or auto-default, so these rows check more than the first one does.
        QTest::newRow("Return") << int(Qt::Key_Return) << true << clicked;
        QTest::newRow("Enter (keypad)") << int(Qt::Key_Enter) << true << clicked;
        QTest::newRow("Return, button disabled") << int(Qt::Key_Return) << false << QStringList();
        QTest::newRow("Space, button disabled") << int(Qt::Key_Space) << false << QStringList();
        QTest::newRow("another key") << int(Qt::Key_B) << true << QStringList();
    }

    void buttonKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, enabled);
        QFETCH(QStringList, lines);
        std::unique_ptr<MainWindow> window = build(&embedded);
        // A widget gets the keyboard focus only inside the active window; without this, setFocus()
        // below would leave focusWidget() without the button.
        QApplication::setActiveWindow(window.get());
        {
            // The block ends this capture before the next one opens, so the lines about the mode
            // do not mix with those of the key press.
            LogCapture quiet;
            enabled ? window->enableDownload() : window->disableDownload();
        }
        window->install_button->setFocus();
        LogCapture log;
        // A disabled button does not accept the focus, so there may be no focus widget at all; the
        // key then goes to the window.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                        Qt::Key(key));
        QCOMPARE(log.lines(), lines);
    }

    // Nothing needs the mouse: Tab brings the focus to the install button once it is enabled.
    void tabReachesTheButton()
    {
        std::unique_ptr<MainWindow> window = build(&embedded);
        QApplication::setActiveWindow(window.get());
        LogCapture quiet;
        // Disabling first makes sure that the button really passes from disabled to enabled, which
        // is the state change that must leave it reachable.
        window->disableDownload();
        window->enableDownload();
        // The focus starts on the window itself, so reaching the button has to be the work of the
        // Tab key.
        window->setFocus();
        QTest::keyClick(window.get(), Qt::Key_Tab);
        // QCOMPARE needs both sides to have the same type, hence the cast to QWidget*.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->install_button));
    }

    // What a screen reader finds: the button by its role and name, with a press action that
    // clicks it; the status line named by its text; the bar with its value.
    void accessibleParts()
    {
        std::unique_ptr<MainWindow> window = build(&embedded);
        LogCapture log;
        window->enableDownload();

        QAccessibleInterface* button =
            QAccessible::queryAccessibleInterface(window->install_button);
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), window->install_button->text());
        // Only the presence of a description is required, so its wording can change freely.
        QVERIFY(!button->text(QAccessible::Description).isEmpty());
        QVERIFY(button->actionInterface());
        log.clear();
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The click arrives from the event loop after doAction() has returned. QTRY_COMPARE keeps
        // processing events until the line appears or its time runs out; a plain QCOMPARE would
        // look too early.
        QTRY_COMPARE(log.lines(), QStringList{"Install clicked"}); // an animated click

        // The accessible name has to follow the text as it changes, so a screen reader gets the
        // current message, while the description stays "Status".
        window->status_label->setText(QStringLiteral("Done. Disconnect USB cable."));
        QAccessibleInterface* status = QAccessible::queryAccessibleInterface(window->status_label);
        QVERIFY(status);
        QCOMPARE(status->text(QAccessible::Name), QString("Done. Disconnect USB cable."));
        QCOMPARE(status->text(QAccessible::Description), QString("Status"));

        // Counted from the minimum, so the check holds wherever the range begins, and the value
        // differs from the one at the start of the range.
        window->progress_bar->setValue(window->progress_bar->minimum() + 7);
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window->progress_bar);
        QVERIFY(bar && bar->valueInterface());
        QCOMPARE(bar->role(), QAccessible::ProgressBar);
        QCOMPARE(bar->valueInterface()->currentValue().toInt(),
                 window->progress_bar->minimum() + 7);
    }

    void downloadSlots_data()
    {
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("mode");
        QTest::addColumn<QStringList>("log");

        const QString on = QStringLiteral("MainWindow downloadMode: setEnabled true");
        const QString off = QStringLiteral("MainWindow downloadMode: setEnabled false");
        const QString enabled = QStringLiteral("Download  enabled");
        const QString disabled = QStringLiteral("Download  disabled");
        // Calling a slot again in the state it sets is not a no-op: the second call logs both of
        // its lines and emits the signal once more.
        QTest::newRow("enable twice") << QStringList{"enableDownload", "enableDownload"} << true
                                      << QStringList{on, enabled, on, enabled};
        QTest::newRow("disable while disabled")
            << QStringList{"disableDownload"} << false << QStringList{off, disabled};
        // The mode starts off, so the first toggle switches it on and the second one off again.
        QTest::newRow("toggle twice") << QStringList{"toggleDownload", "toggleDownload"} << false
                                      << QStringList{on, enabled, off, disabled};
        QTest::newRow("enable then disable") << QStringList{"enableDownload", "disableDownload"}
                                             << false << QStringList{on, enabled, off, disabled};
    }

    void downloadSlots()
    {
        QFETCH(QStringList, calls);
        QFETCH(bool, mode);
        QFETCH(QStringList, log);
        std::unique_ptr<MainWindow> window = build(&embedded);
        QSignalSpy changed(window.get(), &MainWindow::downloadModeChanged);
        LogCapture capture;
        // The slots are called by name, in the order of the row. invokeMethod returns false for a
        // name that the window does not have, so a misspelt row fails instead of passing
        // unnoticed.
        for (const QString& call : calls)
            QVERIFY(QMetaObject::invokeMethod(window.get(), qPrintable(call)));
        // One signal per call, even where the mode stays the same; a receiver must not take the
        // signal as proof of a change.
        QCOMPARE(changed.count(), calls.size());
        QCOMPARE(window->downloadMode, mode);
        QCOMPARE(window->install_button->isEnabled(), mode);
        QCOMPARE(capture.lines(), log);
    }

    void windowWithoutButton()
    {
        // A copy, because create_labels gets a pointer it could write through, and the embedded
        // settings serve the other tests too.
        WindowModel model = embedded;
        LogCapture log;
        // The bare constructor makes neither button, bar nor labels; create_main_window adds
        // those. The three pointers must be null until then, so that code can test for them.
        MainWindow window(&model);
        QVERIFY(!window.install_button);
        QVERIFY(!window.progress_bar);
        QVERIFY(!window.status_label);
        QVERIFY(!window.downloadMode);
        QCOMPARE(window.size(), QSize(665, 517));
        // Must cope with the missing button: the mode's own line is still logged, but the
        // "setEnabled" line seen in downloadSlots is absent.
        window.enableDownload();
        QCOMPARE(log.lines(), QStringList{"Download  enabled"});

        // Without a button, "8b2" has nowhere to go and is not made a label either.
        create_labels(&model, &window, false);
        QVERIFY(!texts_of(&window).contains(QStringLiteral("4. Click here to start upgrade")));
        // The status label is set up by create_labels and does not depend on the button.
        QCOMPARE(window.status_label->text(), model.label_text("status_noDev"));
    }

    void missingStatusTextIsFatal_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("output");

        const QString fatal = QStringLiteral("No message with id 'status_noDev' found, aborting");
        // A label that is not there is reported by the lookup first and by the fatal message
        // second. In the next row the label is found but empty, so only the fatal message appears.
        QTest::newRow("no status_noDev label")
            << QStringList{}
            << QStringList{"No matching label with id \"status_noDev\" found", fatal};
        // The helper only looks at whether it got an argument; the word itself has no effect.
        QTest::newRow("empty status_noDev text") << QStringList{"empty"} << QStringList{fatal};
    }

    void missingStatusTextIsFatal()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, output);
        // The fatal message ends the process that logs it, so the window is built in a child
        // process to keep the test itself running.
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A message pattern set on the machine would add its own text to each line and break the
        // exact comparison.
        environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
        // A private runtime dir keeps QStandardPaths' warning out of the child's output.
        QTemporaryDir runtime_dir;
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_dir.path());
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(MAIN_WINDOW_FATAL_HELPER), arguments);
        // Also fails when the helper could not be started, so the exit status below belongs to a
        // real run.
        QVERIFY(helper.waitForFinished(30000));
        // An abort counts as a crash. Had the window been built after all, the helper would have
        // returned 0 and the status would be NormalExit.
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        const QStringList lines =
            QString::fromUtf8(helper.readAllStandardError())
                .remove(QLatin1Char('\r')) // a Windows console's line ends
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                .filter(QRegularExpression(QStringLiteral("^(?!This plugin does not support)")));
        QCOMPARE(lines, output);
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
