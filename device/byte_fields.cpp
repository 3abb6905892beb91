/*
 * Cuts NUL-ended text and little-endian words out of raw bytes.
 */
#include "device/byte_fields.h"

#include <QtEndian>

QByteArray text_before_nul(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

quint32 little_endian_word(const QByteArray& bytes, int offset)
{
    // The offset need not be aligned.
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}
