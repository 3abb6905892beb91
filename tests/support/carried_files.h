#pragma once

// The files a whole-program test compares the unit's flash with. VFU_FIRMWARE_BIN names the
// carried image in the source tree.
#include <QByteArray>
#include <QFile>
#include <QString>

// A whole file, or nothing when it cannot be read.
inline QByteArray read_whole_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

#ifdef VFU_FIRMWARE_BIN
inline QByteArray carried_image()
{
    return read_whole_file(QStringLiteral(VFU_FIRMWARE_BIN));
}
#endif
