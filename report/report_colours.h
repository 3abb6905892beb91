#pragma once

#include "records/attempt_record.h"

#include <QColor>

// The product's colours, as the window shows them: the slate of its background, the blue of the
// unit's display, the green of the progress bar, the red of the settings button's circle, the
// orange of the unit's lamp and the greys of the window's labels.
namespace report_colours {

inline const QColor slate(0x21, 0x26, 0x2C);
inline const QColor display_blue(0x5F, 0x96, 0xAB);
inline const QColor bar_green(0xA0, 0xF0, 0x8C);
inline const QColor dark_green(0x4E, 0x9A, 0x3E); // the bar's green, dark enough for text
inline const QColor circle_red(0xFF, 0x40, 0x40);
inline const QColor lamp_orange(0xE8, 0x70, 0x4E);
inline const QColor label_grey(0xAF, 0xAF, 0xAF);
inline const QColor body_grey(0x7A, 0x7E, 0x89);
inline const QColor band_grey(0xE6, 0xE7, 0xEB);

inline QColor of_result(AttemptResult result)
{
    switch (result) {
    case AttemptResult::upgraded:
        return bar_green;
    case AttemptResult::verified:
        return display_blue;
    case AttemptResult::refused:
        return body_grey;
    case AttemptResult::failed:
        return circle_red;
    case AttemptResult::cut:
        return lamp_orange;
    case AttemptResult::interrupted:
        return label_grey;
    case AttemptResult::running:
        return band_grey;
    }
    return slate;
}

} // namespace report_colours
