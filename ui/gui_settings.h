#pragma once

#include <QColor>
#include <QDebug>
#include <QList>
#include <QString>

// A ring drawn over the background picture. Positions and sizes are design pixels of the
// 665 x 517 window.
struct CircleSetting
{
    QString name; // for diagnostics only
    int x = 0;
    int y = 0;
    int radius = 0;
    int pen_width = 0;
    QColor color;
};

// One text of the main window. x, y and size of -1 mean "not given in the file".
struct LabelSetting
{
    QString id;
    int x = -1;
    int y = -1;
    int size = -1; // font pixel size before the screen factor; 0 or less keeps the inherited
    QString font;  // empty keeps the inherited family
    QString text;  // plain text, or rich text when it begins with a tag; may hold %1 and %2
    bool create = true;
    bool white = true;
};

// The parsed GUI settings file.
struct GuiSettings
{
    bool valid = false;
    QList<CircleSetting> circles;
    QList<LabelSetting> labels;

    // The first label with exactly this id; nullptr (after a warning) when there is none.
    const LabelSetting* find_label(const QString& id) const;
    // The text of find_label(id), or an empty string when there is none.
    QString label_text(const QString& id) const;
};

// Reads the settings file at path. Throws std::runtime_error "Couldn't open file: <path>" when
// the file cannot be opened; anything else (bad JSON, missing keys) gives defaults.
GuiSettings read_settings(const QString& path);

// Diagnostic forms, written unquoted.
QDebug operator<<(QDebug debug, const CircleSetting& circle);
QDebug operator<<(QDebug debug, const LabelSetting& label);
QDebug operator<<(QDebug debug, const GuiSettings& settings);
