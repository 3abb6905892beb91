/*
 * Turns a JSON settings file into the circles and labels that the window is built from, and
 * formats them for debug output. read_settings() takes the file's text, parses it and hands each
 * array element to a converter that fills one plain struct. A file that cannot be opened ends this
 * with an exception, while damaged content shows up as defaults or empty lists. Lookups by id then
 * search the labels in file order, and the stream operators build their whole text before passing
 * it on as one string.
 */
#include "ui/gui_settings.h"

#include "device/byte_fields.h"
#include "device/debug_text.h"
#include "device/whole_file.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <stdexcept>

namespace {

// Missing keys read as null and give 0, an empty string or an invalid colour.
CircleSetting circle_from(const QJsonObject& object)
{
    CircleSetting circle;
    circle.name = object.value(QStringLiteral("name")).toString();
    const QJsonObject center = object.value(QStringLiteral("center")).toObject();
    // toInt() gives 0 for anything but a whole number that fits an int, so 10.5 and the string
    // "10" both become 0.
    circle.x = center.value(QStringLiteral("x")).toInt();
    circle.y = center.value(QStringLiteral("y")).toInt();
    circle.radius = object.value(QStringLiteral("radius")).toInt();
    circle.pen_width = object.value(QStringLiteral("pen_width")).toInt();
    circle.color.setNamedColor(object.value(QStringLiteral("color")).toString());
    return circle;
}

// Only keys that are present replace a default; a present key of the wrong JSON type gives
// 0, an empty string or false.
LabelSetting label_from(const QJsonObject& object)
{
    LabelSetting label;
    if (object.contains(QStringLiteral("id")))
        label.id = object.value(QStringLiteral("id")).toString();
    if (object.contains(QStringLiteral("position"))) {
        // A position that is not an object reads as an empty one, so x and y both stay -1. With
        // {"x": 40} alone the label gets x = 40 and keeps y = -1.
        const QJsonObject position = object.value(QStringLiteral("position")).toObject();
        if (position.contains(QStringLiteral("x")))
            label.x = position.value(QStringLiteral("x")).toInt();
        if (position.contains(QStringLiteral("y")))
            label.y = position.value(QStringLiteral("y")).toInt();
    }
    if (object.contains(QStringLiteral("size")))
        label.size = object.value(QStringLiteral("size")).toInt();
    if (object.contains(QStringLiteral("font")))
        label.font = object.value(QStringLiteral("font")).toString();
    if (object.contains(QStringLiteral("create")))
        label.create = object.value(QStringLiteral("create")).toBool();
    if (object.contains(QStringLiteral("white")))
        label.white = object.value(QStringLiteral("white")).toBool();
    if (object.contains(QStringLiteral("text")))
        label.text = object.value(QStringLiteral("text")).toString();
    return label;
}

// The file's text up to the first NUL byte.
QString read_text(const QString& path)
{
    const std::optional<QByteArray> bytes = read_whole_file(path);
    if (!bytes)
        throw std::runtime_error(
            QStringLiteral("Couldn't open file: %1").arg(path).toUtf8().toStdString());
    return QString::fromUtf8(text_before_nul(*bytes));
}

} // namespace

GuiSettings read_settings(const QString& path)
{
    // A document that does not parse gives an empty object, hence empty lists.
    const QJsonObject root = QJsonDocument::fromJson(read_text(path).toUtf8()).object();

    GuiSettings settings;
    // An element that is not an object reads as an empty one and still adds an entry: "circles":
    // [5] gives one circle with radius 0.
    for (const QJsonValue element : root.value(QStringLiteral("circles")).toArray())
        settings.circles.append(circle_from(element.toObject()));
    for (const QJsonValue element : root.value(QStringLiteral("labels")).toArray())
        settings.labels.append(label_from(element.toObject()));
    // Set even when the JSON did not parse, so valid means that the file was read, not that it
    // held any entries.
    settings.valid = true;
    return settings;
}

const LabelSetting* GuiSettings::find_label(const QString& id) const
{
    for (const LabelSetting& label : labels) {
        // The comparison is case-sensitive, and with duplicate ids the first in file order wins.
        // The pointer leads into labels, so it holds only until that list is changed or the
        // settings object is destroyed.
        if (label.id == id)
            return &label;
    }
    qWarning() << "No matching label with id" << id << "found";
    return nullptr;
}

QString GuiSettings::label_text(const QString& id) const
{
    // An absent label and one whose text is empty give the same result here; only the warning from
    // find_label() tells them apart.
    const LabelSetting* label = find_label(id);
    return label ? label->text : QString();
}

namespace {

QString circle_text(const CircleSetting& circle)
{
    return QStringLiteral("Circle '%1': (%2,%3), r=%4, w=%5, color=%6")
        .arg(circle.name, QString::number(circle.x), QString::number(circle.y),
             QString::number(circle.radius), QString::number(circle.pen_width),
             circle.color.name(QColor::HexArgb));
}

// The multi-argument arg() replaces in one pass, so placeholders inside the label's own
// text stay as they are.
QString label_text_form(const LabelSetting& label)
{
    const QString not_white = label.white ? QString() : QStringLiteral("not-white");
    // The gap is needed only when both words appear: {not-white no-create}, but {not-white},
    // {no-create} or {} without a stray space.
    const QString gap = (!label.white && !label.create) ? QStringLiteral(" ") : QString();
    const QString no_create = label.create ? QString() : QStringLiteral("no-create");
    return QStringLiteral("Label '%1': (%2,%3) {%4%5%6} font='%7':%8: '%9'")
        .arg(label.id, QString::number(label.x), QString::number(label.y), not_white, gap,
             no_create, label.font, QString::number(label.size), label.text);
}

QString settings_text(const GuiSettings& settings)
{
    QString text = QStringLiteral("GUI settings:\n");
    if (!settings.valid)
        return text + QStringLiteral("\tInvalid\n");
    for (const CircleSetting& circle : settings.circles)
        text += QLatin1Char('\t') + circle_text(circle) + QLatin1Char('\n');
    for (const LabelSetting& label : settings.labels)
        text += QLatin1Char('\t') + label_text_form(label) + QLatin1Char('\n');
    return text;
}

} // namespace

QDebug operator<<(QDebug debug, const CircleSetting& circle)
{
    return write_unquoted(debug, circle_text(circle));
}

QDebug operator<<(QDebug debug, const LabelSetting& label)
{
    return write_unquoted(debug, label_text_form(label));
}

QDebug operator<<(QDebug debug, const GuiSettings& settings)
{
    return write_unquoted(debug, settings_text(settings));
}
