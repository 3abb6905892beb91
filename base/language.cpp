#include "base/language.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace {
const QString translation_folder = QStringLiteral(":/translations");
const QString translation_prefix = QStringLiteral("vfu");
const QString qt_translation_prefix = QStringLiteral("qtbase");
const QString program_translator_name = QStringLiteral("vfu_translator");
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

bool load_qt_translation(QTranslator& translator, const QString& language)
{
    // "qtbase_de_CH" falls back to "qtbase_de"; a language that the program does not carry
    // finds nothing ("qtbase.qm" is not there either).
    return translator.load(qt_translation_prefix + QLatin1Char('_') + language, translation_folder);
}

void install_translation()
{
    // The application object owns the translators, and its child marks that they are there: a
    // guard of the process's would outlive the application and point at nothing.
    QCoreApplication* app = QCoreApplication::instance();
    if (app->findChild<QTranslator*>(program_translator_name, Qt::FindDirectChildrenOnly))
        return;
    auto* translator = new QTranslator(app);
    translator->setObjectName(program_translator_name);
    if (!load_translation(*translator, QLocale::system().uiLanguages()))
        return;
    QCoreApplication::installTranslator(translator);
    // Qt's dialogs and standard buttons in the same language as the program's own texts: a
    // German file dialog with English "Save" and "Cancel" buttons would look unfinished.
    auto* qt_translator = new QTranslator(app);
    if (load_qt_translation(*qt_translator, translator->language()))
        QCoreApplication::installTranslator(qt_translator);
}
