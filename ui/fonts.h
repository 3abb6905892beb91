#pragma once

#include <QString>

// The family of the regular embedded font; empty until the fonts are loaded.
extern QString app_font_family;

// Adds the font file at path to the application font database and returns its first family
// name, or an empty string (with a warning when the file could not be added).
QString load_font(const QString& path);

// Loads the two embedded fonts on the first call; returns app_font_family every time.
QString load_fonts();

// Makes the regular embedded family the application font (11 pt). Call before any window
// exists.
void set_default_font();
