// fair_floor: the least program that shows what the upgrade tool's window shows at start: the
// same background picture, the same two application fonts as the default font, every label of
// the same settings file with its text, font, colour and place, and a push button. Like
// minimal_widgets it writes the marker line "Starting sm_A" on standard error once the event
// loop runs, and then runs until it is killed.
//
// It reads the settings with Qt's JSON reader after turning the line feeds inside the texts into
// spaces (the tool's own reader accepts them); a label's markup is laid out either way.
#include "../first_paint.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

const char* const window_style =
    "QMainWindow { border-image:url(\"://resources/background.jpg\") 0 0 0 0 stretch stretch; }";
const char* const grey_style =
    "QLabel { background-color : rgba(0,0,0,0%); color : rgba(175,175,175,100%); }";
const char* const black_style = "QLabel { background-color : rgba(0,0,0,0%); color : black; }";

void set_application_font()
{
    const int id =
        QFontDatabase::addApplicationFont(QStringLiteral(":/resources/VanteloSans-Regular.otf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/resources/VanteloSans-Bold.otf"));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty())
        QApplication::setFont(QFont(families.first(), 9));
}

QJsonArray read_labels()
{
    QFile file(QStringLiteral(":/resources/settings_GUI.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    text.replace('\n', ' ').replace('\t', ' ');
    return QJsonDocument::fromJson(text).object().value(QStringLiteral("labels")).toArray();
}

void add_label(const QJsonObject& setting, QMainWindow* window)
{
    if (!setting.value(QStringLiteral("create")).toBool(true))
        return;
    QString text = setting.value(QStringLiteral("text")).toString();
    if (text.contains(QLatin1String("%1")))
        text = text.arg(QStringLiteral("Z4 Glint"));
    auto* label = new QLabel(text, window);
    const int size = setting.value(QStringLiteral("size")).toInt(-1);
    if (size > 0) {
        QFont font = label->font();
        font.setPixelSize(size);
        label->setFont(font);
    }
    label->setStyleSheet(setting.value(QStringLiteral("white")).toBool(true) ? grey_style
                                                                             : black_style);
    label->adjustSize();
    const QJsonObject position = setting.value(QStringLiteral("position")).toObject();
    label->move(position.value(QStringLiteral("x")).toInt(),
                position.value(QStringLiteral("y")).toInt());
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    set_application_font();
    QMainWindow window;
    window.setStyleSheet(QString::fromLatin1(window_style));
    window.setCentralWidget(new QWidget(&window));
    window.setFixedSize(665, 517);
    for (const QJsonValue& setting : read_labels())
        add_label(setting.toObject(), &window);
    (new QPushButton(QStringLiteral("4. Click here to start upgrade"), &window))
        ->setGeometry(207, 417, 250, 40);
    window.setWindowTitle(QStringLiteral("fair floor"));
    new FirstPaintReporter(&window);
    window.show();
    QTimer::singleShot(0, [] {
        std::fputs("Info: Starting sm_A\n", stderr);
        std::fflush(stderr);
    });
    return app.exec();
}
