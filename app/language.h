#pragma once

#include <QStringList>

class QTranslator;

// The program's translations are ":/translations/vfu_<language>.qm"; English, the language of
// its source texts, needs none.

// Loads into translator the program's translation for the first of languages (the user's,
// most wanted first, as QLocale::uiLanguages() lists them) that the program speaks. An English
// entry ends the search: the source texts need no translation. False when nothing was loaded.
bool load_translation(QTranslator& translator, const QStringList& languages);

// Installs the translation for the system's languages (QLocale::system(): LANGUAGE, LC_ALL,
// LC_MESSAGES or LANG on Linux, the user's display language on Windows) the first time it is
// called; windows and dialogs made afterwards speak it. The log stays English.
void install_translation();
