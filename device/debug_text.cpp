/*
 * Prints text with noquote, while the saver restores the caller's stream settings on return.
 */
#include "device/debug_text.h"

#include <QDebugStateSaver>

QDebug write_unquoted(QDebug debug, const QString& text)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << text;
    return debug;
}
