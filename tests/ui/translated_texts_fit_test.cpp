// Every text of the window, in every language the program speaks, fits where it is shown at the
// logical DPI of the test's screen (QT_FONT_DPI 96, 120, 144): a label's text within the label
// and within the free part of the background picture that the label stands on, the status line
// within the window, the button's and the bar's texts within the button and the bar. The labels
// do not wrap, so a text that is too long would be cut off or cover the picture.

#include "app/status_line.h"
#include "base/language.h"
#include "base/status_texts.h"
#include "resources/resource_registration.h"
#include "tests/support/log_capture.h"
#include "tests/support/udev_rule_places.h"
#include "ui/fonts.h"
#include "ui/gui_settings.h"
#include "ui/install_button.h"
#include "ui/main_window.h"
#include "ui/progress_bar.h"
#include "ui/settings_texts.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QTextDocument>
#include <QTranslator>
#include <QtTest>

#include <functional>

namespace {

const QStringList languages{"en", "de", "fr"};

// How far to the right a label's text may reach, in design pixels: the label "4" at the
// heading's right, the device in the picture beside the steps, the install button beside step
// 3, the window's edge elsewhere.
const QMap<QString, int> right_limit = {
    {"2", 400}, {"5", 320}, {"7a", 320},       {"7b", 320},
    {"9", 203}, {"4", 665}, {"sim_mode", 660}, {"status_noDev", 657},
};
constexpr int status_right_limit = 657;

// The status line's texts; the arguments are typical ones.
// A problem text goes through the status line's fitting, as the window shows it: a line too
// wide is shortened in its middle.
using StatusTextFor = std::function<QString(const WindowModel&, const MainWindow&)>;
QMap<QString, StatusTextFor> status_texts()
{
    const auto settings = [](const char* id) {
        return [id](const WindowModel& model, const MainWindow&) {
            return translate_settings_text(model.label_text(QString::fromLatin1(id)));
        };
    };
    const auto problem = [](const std::function<StatusText()>& text) {
        return [text](const WindowModel&, const MainWindow& window) {
            return fitted_problem_markup(text().shown, *window.status_label, window.status_room());
        };
    };
    // The folder's length is the machine's, not the language's: a short one measures the
    // words; a long one, as Windows makes it (the user's name in the profile's path), the line
    // that the folder stands on with the system's reason.
    const QString temp = QStringLiteral("/tmp");
    const QString windows_temp =
        QStringLiteral("C:/Users/Alexandra.Bergmann-Schneider/AppData/Local/Temp");
    return {
        {"no unit", settings("status_noDev")},
        {"connected",
         [settings](const WindowModel& m, const MainWindow& w) {
             return settings("status_devConn")(m, w).arg("Z4");
         }},
        {"revision",
         [settings](const WindowModel& m, const MainWindow& w) {
             return settings("status_devRev")(m, w).arg("Z4").arg("2.10");
         }},
        {"unknown revision",
         [settings](const WindowModel& m, const MainWindow& w) {
             return settings("status_devRevUnknown")(m, w).arg("Z4");
         }},
        {"no permission", problem(StatusTexts::no_permission)},
        {"no permission, udev rule installed", problem([] {
             return with_udev_rule_places(QCoreApplication::applicationFilePath(),
                                          StatusTexts::no_permission);
         })},
        {"simulator needs bash", problem(StatusTexts::simulator_needs_bash)},
        {"several units", problem(StatusTexts::several_units)},
        {"units that share a serial", problem(StatusTexts::units_share_serial)},
        {"upgrade cut", problem(StatusTexts::upgrade_cut)},
        {"upgrade cut, not read back", problem(StatusTexts::upgrade_cut_unread)},
        {"unit unreadable", problem(StatusTexts::unit_unreadable)},
        {"tool cannot run",
         problem([] { return StatusTexts::tool_cannot_run("execve: No such file or directory"); })},
        {"no work dir", problem([temp] {
             return StatusTexts::no_work_dir(temp + "/upgrade_XXXXXX", "Access is denied.");
         })},
        {"no work dir, long folder", problem([windows_temp] {
             return StatusTexts::no_work_dir(windows_temp + "/upgrade_XXXXXX", "Access is denied.");
         })},
        {"cannot unpack", problem([temp] {
             return StatusTexts::cannot_unpack("firmware.bin", temp, "No space left on device",
                                               126976);
         })},
        {"cannot unpack, long folder", problem([windows_temp] {
             return StatusTexts::cannot_unpack("dfu-util.exe", windows_temp,
                                               "There is not enough space on the disk.", 1572865);
         })},
        {"verification failed", problem([] { return StatusTexts::verification_failed("2.10"); })},
        {"write-protected, widest sector list", problem([] {
             return StatusTexts::write_protected({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
         })},
        {"write-protected, one sector", problem([] { return StatusTexts::write_protected({11}); })},
        {"read-protected", problem(StatusTexts::read_protected)},
        {"other product", problem([] { return StatusTexts::other_product("K-10", "Z4 Glint"); })},
        {"blank identity", problem(StatusTexts::blank_identity)},
        {"download continues", problem(StatusTexts::download_continues)},
        {"damaged files", problem(StatusTexts::damaged_files)},
        {"not written", problem(StatusTexts::not_written)},
        {"unit restarts", problem(StatusTexts::unit_restarts)},
        {"unit not back", problem([] { return StatusTexts::unit_not_back(20); })},
        {"last upgrade cut", problem(StatusTexts::last_upgrade_cut)},
        // What a failure leaves after the second one that the connection broke off.
        {"not written, another port",
         problem([] { return StatusTexts::with_port_advice(StatusTexts::not_written()); })},
        {"last upgrade cut, another port",
         problem([] { return StatusTexts::with_port_advice(StatusTexts::last_upgrade_cut()); })},
    };
}

// The bar's texts: the format, and the seconds left shown behind it (-1: none).
struct BarText
{
    const char* format;
    int seconds_left;
};
constexpr int bar_border = 2; // of the bar's style sheet, inside the label's rectangle
const QMap<QString, BarText> bar_texts = {
    {"upgrading", {"Upgrading firmware", -1}},
    {"upgrading, time left", {"Upgrading firmware", 120}},
    {"verifying", {"Uploading & verifying", -1}},
    {"verifying, time left", {"Uploading & verifying", 120}},
    {"done", {"Done. Disconnect USB cable.", -1}},
    {"restarting", {"Restarting the unit…", -1}},
};

// The room a label's text takes: for a rich text the label's own measure; for a plain text its
// widest line's advance (the window sizes its labels by the advance; the last glyph's ink may
// stand a pixel beyond it, in English as well) and the label's measure of its lines.
QSize text_size(const QLabel* label)
{
    const QSize hint = label->sizeHint();
    if (Qt::mightBeRichText(label->text()))
        return hint;
    int width = 0;
    for (const QString& line : label->text().split(QLatin1Char('\n')))
        width = qMax(width, label->fontMetrics().horizontalAdvance(line));
    return QSize(width, hint.height());
}

QLabel* label_showing(MainWindow* window, const QString& text)
{
    for (QLabel* label : window->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

} // namespace

class TranslatedTextsFitTest : public QObject
{
    Q_OBJECT

    WindowModel model;
    QMap<QString, QTranslator*> translators;
    QMap<QString, MainWindow*> windows; // one per language, built in that language
    QString current_language;

    // Speaks language from now on; the window was built in it.
    MainWindow* speak(const QString& language)
    {
        if (!current_language.isEmpty() && translators.value(current_language))
            QCoreApplication::removeTranslator(translators.value(current_language));
        if (QTranslator* translator = translators.value(language))
            QCoreApplication::installTranslator(translator);
        current_language = language;
        if (!windows.contains(language)) {
            LogCapture quiet;
            windows.insert(language, create_main_window(&model, nullptr, true));
        }
        return windows.value(language);
    }

    int limit(const QString& id, const MainWindow* window) const
    {
        return int(right_limit.value(id, status_right_limit) * window->scale);
    }

private slots:
    void initTestCase()
    {
        if (!QFile::exists(QStringLiteral(":resources/settings_GUI.json")))
            register_resources();
        LogCapture quiet;
        set_default_font();
        static_cast<GuiSettings&>(model) =
            read_settings(QStringLiteral(":resources/settings_GUI.json"));
        model.fw_name = QStringLiteral("Z4 Glint");
        model.fw_product_type = 43;
        model.fw_revision = QStringLiteral("2.10");
        for (const QString& language : languages) {
            if (language == QLatin1String("en"))
                continue;
            auto* translator = new QTranslator(this);
            QVERIFY2(load_translation(*translator, {language}), qPrintable(language));
            translators.insert(language, translator);
        }
    }

    void cleanupTestCase() { qDeleteAll(windows); }

    void labels_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("id");
        for (const QString& language : languages) {
            for (const QString& id : right_limit.keys())
                QTest::newRow(qPrintable(language + ": label " + id)) << language << id;
        }
    }

    // As the window shows it, before the status line changes.
    void labels()
    {
        QFETCH(QString, language);
        QFETCH(QString, id);
        MainWindow* window = speak(language);
        QString text = translate_settings_text(model.label_text(id));
        if (id == QLatin1String("2"))
            text = text.arg(QStringLiteral("Z4 Glint"));
        else if (id == QLatin1String("4"))
            text = text.arg(model.fw_revision);
        QLabel* label = label_showing(window, text);
        QVERIFY2(label, qPrintable("no label shows " + text));

        const QSize needed = text_size(label);
        QVERIFY2(needed.width() <= label->width(),
                 qPrintable(QString("%1 wide in %2").arg(needed.width()).arg(label->width())));
        QVERIFY2(needed.height() <= label->height(),
                 qPrintable(QString("%1 high in %2").arg(needed.height()).arg(label->height())));
        const int left = label->alignment() & Qt::AlignRight
                             ? label->x() + label->width() - needed.width()
                             : label->x();
        QVERIFY2(
            left + needed.width() <= limit(id, window),
            qPrintable(
                QString("reaches %1, limit %2").arg(left + needed.width()).arg(limit(id, window))));
    }

    void statusLine_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        for (const QString& language : languages) {
            for (const QString& text : status_texts().keys())
                QTest::newRow(qPrintable(language + ": " + text)) << language << text;
        }
    }

    // A folder too long for the line is shortened in its middle: the drive and the user's
    // folder stay at its start, the working folder's name and the reason at its end. A text
    // that fits is left whole.
    void longFolderKeepsItsEnds_data()
    {
        QTest::addColumn<QString>("language");
        for (const QString& language : languages)
            QTest::newRow(qPrintable(language)) << language;
    }
    void longFolderKeepsItsEnds()
    {
        QFETCH(QString, language);
        MainWindow* window = speak(language);
        const QString folder = QStringLiteral(
            "C:/Users/Alexandra.Bergmann-Schneider/AppData/Local/Temp/upgrade_XXXXXX");
        const QString reason = QStringLiteral("The system cannot find the path specified.");
        bool shortened = false;
        QTextDocument shown;
        shown.setHtml(fitted_problem_markup(StatusTexts::no_work_dir(folder, reason).shown,
                                            *window->status_label, window->status_room(),
                                            &shortened));
        QVERIFY(shortened);
        const QString first_line =
            shown.toPlainText().split(QRegularExpression(QStringLiteral("[\n\u2028]"))).first();
        // Only the folder is shortened: every other word of the line stays.
        QVERIFY2(first_line.contains(QStringLiteral("C:/Users/")), qPrintable(first_line));
        QVERIFY2(first_line.contains(QStringLiteral("\u2026")), qPrintable(first_line));
        QVERIFY2(first_line.contains(QStringLiteral("_XXXXXX")), qPrintable(first_line));
        QVERIFY2(first_line.endsWith(reason), qPrintable(first_line));

        fitted_problem_markup(StatusTexts::no_work_dir(QStringLiteral("/tmp/upgrade_XXXXXX"),
                                                       QStringLiteral("Access is denied."))
                                  .shown,
                              *window->status_label, window->status_room(), &shortened);
        QVERIFY(!shortened);
    }

    // Grown to its text as the status line does it; the window's edges cut off the rest.
    void statusLine()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        MainWindow* window = speak(language);
        QLabel* label = window->status_label;
        label->setText(status_texts().value(text)(model, *window));
        const QSize needed = label->sizeHint();
        QVERIFY2(
            label->x() + needed.width() <= int(status_right_limit * window->scale),
            qPrintable(
                QString("reaches %1 of %2").arg(label->x() + needed.width()).arg(window->width())));
        QVERIFY2(label->y() + needed.height() <= window->height(),
                 qPrintable(QString("reaches down to %1 of %2")
                                .arg(label->y() + needed.height())
                                .arg(window->height())));
    }

    void button_data()
    {
        QTest::addColumn<QString>("language");
        for (const QString& language : languages)
            QTest::newRow(qPrintable(language)) << language;
    }

    void button()
    {
        QFETCH(QString, language);
        InstallButton* button = speak(language)->install_button;
        const QSize needed = button->sizeHint();
        QVERIFY2(needed.width() <= button->width(), qPrintable(QString("\"%1\" needs %2 of %3")
                                                                   .arg(button->text())
                                                                   .arg(needed.width())
                                                                   .arg(button->width())));
        QVERIFY(needed.height() <= button->height());
    }

    void progressBar_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        for (const QString& language : languages) {
            for (const QString& text : bar_texts.keys())
                QTest::newRow(qPrintable(language + ": " + text)) << language << text;
        }
    }

    // Half full, as during a run: an empty bar shows no text at all.
    void progressBar()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        ProgressBar* bar = speak(language)->progress_bar;
        const BarText shown = bar_texts.value(text);
        bar->setFormat(ProgressBar::tr(shown.format));
        bar->setValue((bar->minimum() + bar->maximum()) / 2);
        bar->time_left_s = shown.seconds_left;
        const QString on_bar = bar->text();
        bar->time_left_s = -1;
        QVERIFY(on_bar.startsWith(bar->format()));

        QStyleOptionProgressBar option;
        option.initFrom(bar);
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.progress = bar->value();
        option.text = on_bar;
        option.textVisible = true;
        option.textAlignment = Qt::AlignCenter;
        const QRect label = bar->style()->subElementRect(QStyle::SE_ProgressBarLabel, &option, bar);
        const int room = label.width() - 2 * bar_border;
        const int needed = bar->fontMetrics().horizontalAdvance(on_bar);
        QVERIFY2(needed <= room,
                 qPrintable(QString("\"%1\" needs %2 of %3").arg(on_bar).arg(needed).arg(room)));
    }
};

QTEST_MAIN(TranslatedTextsFitTest)
#include "translated_texts_fit_test.moc"
