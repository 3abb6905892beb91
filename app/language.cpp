#include "app/language.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace {
const QString translation_folder = QStringLiteral(":/translations");
const QString translation_prefix = QStringLiteral("vfu");
} // namespace

bool load_translation(QTranslator& translator, const QStringList& languages)
{
    for (const QString& name : languages) {
        const QLocale locale(name);
        if (locale.language() == QLocale::English)
            return false;
        // Tries the full name first, then the language alone ("de_CH", then "de").
        if (translator.load(locale, translation_prefix, QStringLiteral("_"), translation_folder))
            return true;
    }
    return false;
}

void install_translation()
{
    static QTranslator* translator = nullptr;
    if (translator)
        return;
    translator = new QTranslator(QCoreApplication::instance());
    if (load_translation(*translator, QLocale::system().uiLanguages()))
        QCoreApplication::installTranslator(translator);
}
