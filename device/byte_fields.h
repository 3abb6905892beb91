#pragma once

#include <QByteArray>
#include <QtGlobal>

// Reading the fields of the unit's memory areas and of the tool's output.

// The bytes before the first NUL byte; all of them when there is none.
QByteArray text_before_nul(const QByteArray& bytes);

// The 32-bit little-endian word at offset; the caller makes sure that four bytes are there.
quint32 little_endian_word(const QByteArray& bytes, int offset);
