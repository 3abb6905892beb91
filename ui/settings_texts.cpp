#include "ui/settings_texts.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

const char* const context = "SettingsTexts";

// The pieces of resources/settings_GUI.json, written here so that lupdate finds them. A test
// checks that every piece of the file is in this list.
const char* const shipped_texts[] = {
    QT_TRANSLATE_NOOP("SettingsTexts", "Firmware upgrade"),
    QT_TRANSLATE_NOOP("SettingsTexts", "Firmware version:"),
    QT_TRANSLATE_NOOP("SettingsTexts", "Follow the steps below\nto upgrade your product."),
    QT_TRANSLATE_NOOP("SettingsTexts", "1. Disconnect power cable"),
    QT_TRANSLATE_NOOP("SettingsTexts", "2. Press \"Settings\" while\n    connecting power cable"),
    QT_TRANSLATE_NOOP("SettingsTexts", "3. Connect USB cable"),
    QT_TRANSLATE_NOOP("SettingsTexts", "4. Click here to start upgrade"),
    QT_TRANSLATE_NOOP("SettingsTexts",
                      "The USB cable must have a 'Micro B' plug and a 'Type A' plug."),
    QT_TRANSLATE_NOOP("SettingsTexts", "Connected to a %1."),
    QT_TRANSLATE_NOOP("SettingsTexts", "Connected to a %1 with firmware version %2"),
    QT_TRANSLATE_NOOP("SettingsTexts", "Connected to a %1 with unknown firmware version."),
    QT_TRANSLATE_NOOP("SettingsTexts", "Simulator mode"),
    QT_TRANSLATE_NOOP("SettingsTexts", "Debug mode"),
};

// A tag, or a run of text up to the next tag.
const QRegularExpression tag_or_text(QStringLiteral("<[^>]*>|[^<]+"));
const QRegularExpression letter(QStringLiteral("\\p{L}"));

// Calls each(piece, start, length) for the pieces of text, where start and length mark the
// piece inside text.
template <class Each> void for_each_piece(const QString& text, Each each)
{
    auto parts = tag_or_text.globalMatch(text);
    while (parts.hasNext()) {
        const QRegularExpressionMatch part = parts.next();
        const QString run = part.captured();
        if (run.startsWith(QLatin1Char('<')))
            continue;
        const QString piece = run.trimmed();
        if (!piece.contains(letter))
            continue;
        each(piece, part.capturedStart() + run.indexOf(piece), piece.size());
    }
}

} // namespace

QString translate_settings_text(const QString& text)
{
    QString translated = text;
    int shift = 0; // how much longer the text before the current piece has become
    for_each_piece(text, [&](const QString& piece, int start, int length) {
        const QString words = QCoreApplication::translate(context, piece.toUtf8().constData());
        translated.replace(start + shift, length, words);
        shift += words.size() - length;
    });
    return translated;
}

QStringList settings_text_pieces(const QString& text)
{
    QStringList pieces;
    for_each_piece(text, [&](const QString& piece, int, int) { pieces << piece; });
    return pieces;
}

QStringList shipped_settings_texts()
{
    QStringList texts;
    for (const char* text : shipped_texts)
        texts << QString::fromUtf8(text);
    return texts;
}
