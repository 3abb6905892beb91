/*
 * Builds the program's window from the settings model and keeps the install button's enabled
 * state. create_main_window() creates the parts in an order that matters: button, labels, bar,
 * second placement, rings. A label entry may set the button's text, and the second placement needs
 * both button and bar. Design pixels become screen pixels through the window's scale, while label
 * fonts use a separate factor taken from the physical DPI. Requests to enable, disable or toggle
 * the download end in downloadMode, whose change signal leads to updateDownloadMode(), which
 * applies the state to the button.
 */
#include "ui/main_window.h"

#include "device/product_info.h"
#include "ui/circle.h"
#include "ui/install_button.h"
#include "ui/press_by_enter.h"
#include "ui/progress_bar.h"
#include "ui/settings_texts.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopWidget>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

double label_pixel_factor = 0;

namespace {
constexpr int design_width = 665;
constexpr int design_height = 517;
constexpr int window_top = 50;
const QRect button_rect(207, 417, 250, 40);
constexpr int label_4_width = 228;

const QString window_style =
    QStringLiteral("QMainWindow { border-image:url(\"://resources/background.jpg\") 0 0 0 0 "
                   "stretch stretch; }");
const QString grey_label_style =
    QStringLiteral("QLabel { background-color : rgba(0,0,0,0%); color : rgba(175,175,175,100%); }");
const QString black_label_style =
    QStringLiteral("QLabel { background-color : rgba(0,0,0,0%); color : black; }");

// Drops the fraction: at scale 1.25 the button's left edge of 207 gives 258.75 and becomes 258.
int trunc_scaled(int value, double scale)
{
    return int(value * scale);
}
} // namespace

// A logical DPI of 120 gives 1.25, which makes the window 831 x 646 pixels.
double window_scale(PlatformOS platform, double logical_dpi)
{
    return platform == macOS ? 1.0 : logical_dpi / 96.0;
}

// At 96 DPI this is about 0.87, or 1.13 on Windows, so a label of size 14 gets 12 or 15 font
// pixels after truncation.
double label_pixel_factor_for(PlatformOS platform, double physical_dpi)
{
    const double factor = physical_dpi / 110;
    return platform == windows ? factor * 1.3 : factor;
}

int label_pixel_size(int size, double factor)
{
    return int(size * factor);
}

MainWindow::MainWindow(WindowModel* model, QWidget* parent)
    : QMainWindow(parent), settings(model), central_widget(new QWidget(this))
{
    setStyleSheet(window_style);
    // Must be set before place_widgets(), which multiplies the sizes and positions by it.
    scale = window_scale(compiled_platform, QApplication::desktop()->logicalDpiX());
    setCentralWidget(central_widget);
    place_widgets();
    downloadMode = false;
    emit downloadModeChanged();
    // Connected after the first emit, so updateDownloadMode() runs for later changes only;
    // create_main_window() makes the first call itself once the button exists.
    connect(this, &MainWindow::downloadModeChanged, this, &MainWindow::updateDownloadMode);
}

// Called from the constructor, where button and bar are still null and only the window is placed,
// and again from create_main_window() once both exist.
void MainWindow::place_widgets()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    setFixedSize(trunc_scaled(design_width, scale), trunc_scaled(design_height, scale));
    // The centring uses the rounded size, which may be a pixel larger than the fixed size.
    const QSize centred(qRound(design_width * scale), qRound(design_height * scale));
    setGeometry(
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignHCenter | Qt::AlignTop, centred, screen));
    move(pos() + QPoint(qRound(0 * scale), qRound(window_top * scale)));

    const QRect scaled(
        trunc_scaled(button_rect.left(), scale), trunc_scaled(button_rect.top(), scale),
        trunc_scaled(button_rect.width(), scale), trunc_scaled(button_rect.height(), scale));
    if (install_button)
        install_button->setGeometry(scaled);
    if (progress_bar) {
        progress_bar->setGeometry(scaled);
        progress_bar->hide();
    }
}

void MainWindow::enableDownload()
{
    downloadMode = !download_forbidden;
    emit downloadModeChanged();
}

void MainWindow::disableDownload()
{
    downloadMode = false;
    emit downloadModeChanged();
}

void MainWindow::forbidDownload()
{
    // The flag is set before the signal goes out, so a slot that answers the signal with
    // enableDownload() is already refused.
    download_forbidden = true;
    disableDownload();
}

void MainWindow::toggleDownload()
{
    downloadMode = !downloadMode && !download_forbidden;
    emit downloadModeChanged();
}

void MainWindow::updateDownloadMode()
{
    if (install_button) {
        qInfo() << "MainWindow downloadMode: setEnabled" << (downloadMode ? "true" : "false");
        install_button->setEnabled(downloadMode);
    }
    qInfo() << "Download " << (downloadMode ? "enabled" : "disabled");
}

// Only the key code counts, so Shift+A and Ctrl+Q act like A and Q. Other keys are swallowed.
void MainWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Q:
    case Qt::Key_Escape:
        emit finished();
        break;
    case Qt::Key_A:
        toggleDownload();
        break;
    default:
        break;
    }
}

namespace {

// The carried image's product for the heading. An image that could not be read names none:
// the catalogue's "N/A" would read as the product that the tool upgrades.
QString heading_product(const WindowModel& model)
{
    if (!is_defined_type(model.fw_product_type))
        return QString();
    ProductInfo product;
    product.type = model.fw_product_type;
    return product.displayName();
}

// What a label shows, in the user's language: the heading gets the product's display name,
// "4" the revision.
QString shown_text(const LabelSetting& setting, const WindowModel& model)
{
    // Translation comes first, so the lookup gets the text with its %1 still in place; the value
    // is filled in afterwards.
    QString text = translate_settings_text(setting.text);
    if (setting.id == QLatin1String("2"))
        return text.arg(heading_product(model));
    if (setting.id == QLatin1String("4"))
        return text.arg(model.fw_revision);
    return text;
}

void align(QLabel* label, const QString& id)
{
    if (id == QLatin1String("2") || id == QLatin1String("3"))
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    else if (id == QLatin1String("4") || id == QLatin1String("4_hdr"))
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
}

void apply_font(QLabel* label, const LabelSetting& setting)
{
    // The -1 values leave point size and weight open, so this sets the family and the label keeps
    // inheriting the rest. It comes before the size below, which starts from the label's current
    // font and so keeps the family.
    if (!setting.font.isEmpty())
        label->setFont(QFont(setting.font, -1, -1, false));
    if (setting.size > 0) {
        if (label_pixel_factor == 0)
            label_pixel_factor = label_pixel_factor_for(
                compiled_platform, QGuiApplication::primaryScreen()->physicalDotsPerInch());
        QFont font = label->font();
        font.setPixelSize(label_pixel_size(setting.size, label_pixel_factor));
        label->setFont(font);
    }
}

// The markup and line breaks are measured as they stand; one line height per line feed.
void size_label(QLabel* label, const LabelSetting& setting, double scale)
{
    const QFontMetrics metrics(label->font());
    int width = metrics.horizontalAdvance(label->text());
    const int height = (label->text().count(QLatin1Char('\n')) + 1) * metrics.height();
    // These two are right-aligned, so a fixed width keeps their right edge in place whatever the
    // text: 228 gives 285 pixels at scale 1.25.
    if (setting.id == QLatin1String("4") || setting.id == QLatin1String("4_hdr")) {
        width = trunc_scaled(label_4_width, scale);
        qInfo() << "Overriding width to " << width << "for text:" << setting.text;
    }
    label->resize(width, height);
}

void create_label(const LabelSetting& setting, const WindowModel& model, MainWindow* window)
{
    auto* label = new QLabel(setting.text, window);
    label->setText(shown_text(setting, model));
    align(label, setting.id);
    if (setting.id == QLatin1String("status_noDev")) {
        window->status_label = label;
        // Its name is its text, so that a screen reader hears each new status.
        label->setAccessibleDescription(MainWindow::tr("Status"));
    }
    apply_font(label, setting);
    // Measures the label's text in the label's font, so both must be set by now.
    size_label(label, setting, window->scale);
    label->setStyleSheet(setting.white ? grey_label_style : black_label_style);
    // Both must be above 0; otherwise, as with the default of -1, the label stays in the window's
    // top left corner.
    if (setting.x > 0 && setting.y > 0)
        label->move(qRound(setting.x * window->scale), qRound(setting.y * window->scale));
    // The window is already visible, and Qt keeps a child added to a visible parent hidden until
    // it is shown.
    label->show();
}

// Labels with create false are not shown, except "sim_mode" in simulator mode; "8b2" only
// lends its text to the install button.
bool takes_label(const LabelSetting& setting, MainWindow* window, bool use_simulator)
{
    if (!setting.create) {
        // This needs the button to exist already, so the button has to be created before the
        // labels.
        if (setting.id == QLatin1String("8b2") && window->install_button) {
            window->install_button->setText(translate_settings_text(setting.text));
            return false;
        }
        if (!(setting.id == QLatin1String("sim_mode") && use_simulator))
            return false;
    }
    return !setting.text.isEmpty();
}

void create_circles(const WindowModel& model, MainWindow* window)
{
    // Each circle is copied, so the model keeps its design pixels. At scale 1.25 a centre x of 101
    // rounds to 126, and a radius of 15 is cut from 18.75 to 18.
    for (CircleSetting circle : model.circles) {
        circle.x = qRound(circle.x * window->scale);
        circle.y = qRound(circle.y * window->scale);
        circle.radius = trunc_scaled(circle.radius, window->scale);
        circle.pen_width = trunc_scaled(circle.pen_width, window->scale);
        (new Circle(circle, window))->show();
    }
}

} // namespace

void create_labels(WindowModel* model, MainWindow* window, bool use_simulator)
{
    window->show();
    for (const LabelSetting& setting : model->labels) {
        if (takes_label(setting, window, use_simulator))
            create_label(setting, *model, window);
    }
}

MainWindow* create_main_window(WindowModel* model, QWidget* parent, bool use_simulator)
{
    // An entry with an empty text counts as none. The check runs before any widget is built.
    if (model->label_text(QStringLiteral("status_noDev")).isEmpty())
        qFatal("No message with id '%s' found, aborting", "status_noDev");

    auto* window = new MainWindow(model, parent);

    auto* button = new InstallButton(window);
    button->setFlat(false);
    button->setEnabled(true);
    button->setMinimumHeight(30);
    button->setObjectName(QStringLiteral("GUI_8"));
    QObject::connect(button, &QPushButton::clicked, [] { qInfo() << "Install clicked"; });
    // By keyboard and for screen readers as well: Tab reaches it, Space, Enter and Return press
    // it; its name is its text.
    PressByEnter::install(button);
    button->setAccessibleDescription(
        MainWindow::tr("Starts the firmware upgrade of the connected unit"));
    window->install_button = button;

    create_labels(model, window, use_simulator);
    // downloadMode is still false, so this replaces the enabled state set above and the button
    // starts disabled.
    window->updateDownloadMode();
    window->progress_bar = new ProgressBar(window);
    window->progress_bar->setAccessibleDescription(MainWindow::tr("Upgrade progress"));
    window->place_widgets();
    // Created last, so the rings stack above the labels, the button and the bar.
    create_circles(*model, window);
    return window;
}

int MainWindow::status_room() const
{
    // At scale 1.25 the 657 design pixels give 821, and a status label at x = 125 leaves 696.
    // Without a status label the result is the whole 821.
    constexpr int right_margin = 8;
    return int((design_width - right_margin) * scale) - (status_label ? status_label->x() : 0);
}
