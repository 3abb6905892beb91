/*
 * Registers the embedded fonts with Qt and makes the regular one the application font.
 * set_default_font gets the family from load_fonts, which does its work once and then hands out
 * the stored name. If the regular font cannot be loaded, the name stays empty and Qt's own default
 * font remains.
 */
#include "ui/fonts.h"

#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

QString app_font_family;

namespace {
bool fonts_loaded = false;
} // namespace

QString load_font(const QString& path)
{
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        qWarning() << "Unable to load font from " << path;
    // For a failed id the list is empty, so the caller gets an empty string.
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

QString load_fonts()
{
    if (!fonts_loaded) {
        // Set before loading, so a failed attempt is not repeated.
        fonts_loaded = true;
        app_font_family = load_font(QStringLiteral(":resources/VanteloSans-Regular.otf"));
        // The bold face joins the regular family, so its name is not needed.
        load_font(QStringLiteral(":resources/VanteloSans-Bold.otf"));
    }
    return app_font_family;
}

void set_default_font()
{
    app_font_family = load_fonts();
    if (app_font_family.isEmpty()) {
        qWarning() << "Unable to load/set the Vantelo font as default";
        return;
    }
    QGuiApplication::setFont(QFont(app_font_family, 11, -1, false));
    qInfo() << "Load/set default font:" << app_font_family;
}
