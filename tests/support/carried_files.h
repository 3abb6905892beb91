#pragma once

// The files a whole-program test compares the unit's flash with. VFU_FIRMWARE_BIN names the
// carried image in the source tree.
#include <QByteArray>
#include <QFile>
#include <QString>

// Every byte of a file, or nothing when it cannot be read: the one reader of the tests.
inline QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

#ifdef VFU_FIRMWARE_BIN
// Read once: the image does not change while a test runs.
inline const QByteArray& carried_image()
{
    static const QByteArray image = file_bytes(QStringLiteral(VFU_FIRMWARE_BIN));
    return image;
}
#endif
