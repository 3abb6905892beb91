#pragma once

#include <QStringList>

class QTranslator;

// The program's translations are ":/translations/vfu_<language>.qm", and Qt's own for the same
// languages (its dialogs' and standard buttons' texts) ":/translations/qtbase_<language>.qm";
// English, the language of the source texts, needs none.

// Loads into translator the program's translation for the first of languages (the user's,
// most wanted first, as QLocale::uiLanguages() lists them) that the program speaks. An English
// entry ends the search: the source texts need no translation. False when nothing was loaded.
bool load_translation(QTranslator& translator, const QStringList& languages);

// Loads into translator Qt's own translation for language, as a loaded translation of the
// program names its language (QTranslator::language(), e.g. "de"). False when the program
// carries none for it.
bool load_qt_translation(QTranslator& translator, const QString& language);

// Installs the translation for the system's languages (QLocale::system(): LANGUAGE, LC_ALL,
// LC_MESSAGES or LANG on Linux, the user's display language on Windows) the first time it is
// called for the application object, with Qt's own translation for the same language; windows
// and dialogs made afterwards speak it, Qt's file dialog and message box buttons included. The
// log stays English.
void install_translation();
