#pragma once

#include <QString>
#include <QStringList>

// The settings file is written in English; its texts reach the screen in the user's language.
// Each run of words between the markup is translated on its own (context "SettingsTexts"), so
// that a translator sees plain sentences and the markup stays as the file has it. A run
// without a translation stays as it is.
QString translate_settings_text(const QString& text);

// The runs of words in text that translate_settings_text looks up, in order: the pieces
// between the tags, without the white space around them, that contain a letter.
QStringList settings_text_pieces(const QString& text);

// Every piece of the shipped settings file, as written there: the source texts of the
// translations.
QStringList shipped_settings_texts();
