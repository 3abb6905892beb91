/*
 * Reads both files, hashes the read-back and locates the first byte where it departs from the
 * image.
 */
#include "device/image_comparison.h"

#include "device/whole_file.h"

#include <QCryptographicHash>

#include <algorithm>

qint64 first_difference(const QByteArray& expected, const QByteArray& actual)
{
    const qint64 common = std::min(expected.size(), actual.size());
    // The scan stops at the shorter length, since mismatch with three iterators does not check the
    // end of actual.
    const auto differs =
        std::mismatch(expected.cbegin(), expected.cbegin() + common, actual.cbegin());
    if (differs.first != expected.cbegin() + common)
        return differs.first - expected.cbegin();
    return expected.size() == actual.size() ? -1 : common;
}

ImageComparison compare_with_image(const QString& imagePath, const QString& readBackPath)
{
    ImageComparison comparison;
    const std::optional<QByteArray> readBack = read_whole_file(readBackPath);
    if (!readBack)
        return comparison;
    comparison.read = true;
    comparison.sha256 = QCryptographicHash::hash(*readBack, QCryptographicHash::Sha256).toHex();
    // An unreadable image counts as empty, so a non-empty read-back then differs at 0.
    comparison.first_difference =
        first_difference(read_whole_file(imagePath).value_or(QByteArray()), *readBack);
    return comparison;
}
