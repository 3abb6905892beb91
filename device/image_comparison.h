#pragma once

#include <QByteArray>
#include <QString>

// What a unit's read-back holds against the image it should hold, for its record: a digest
// that can be compared with any other record's, and the first byte where it went wrong.
struct ImageComparison
{
    bool read = false;            // the read-back file could be read
    QByteArray sha256;            // of the read-back, in lower-case hexadecimal
    qint64 first_difference = -1; // -1 when every byte is the image's
};

// Compares the read-back at read_back_path with the image at image_path. A read-back shorter or
// longer than the image differs where the shorter one ends.
ImageComparison compare_with_image(const QString& image_path, const QString& read_back_path);

// The offset of the first byte where the two differ, -1 when they are equal.
qint64 first_difference(const QByteArray& expected, const QByteArray& actual);
