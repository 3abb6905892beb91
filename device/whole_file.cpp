/*
 * Reads a file whole; an empty one gives an empty array, not nullopt.
 */
#include "device/whole_file.h"

#include <QFile>

std::optional<QByteArray> read_whole_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}
