/*
 * Compares a unit's read-back with its image and takes the digest of the read-back. If the
 * read-back cannot be read, the result keeps its defaults with read false.
 */
#include "device/image_comparison.h"

#include "device/whole_file.h"

#include <QCryptographicHash>

#include <algorithm>

qint64 first_difference(const QByteArray& expected, const QByteArray& actual)
{
    // std::mismatch checks only the first range's end, so it must stop at the shorter length.
    const qint64 common = std::min(expected.size(), actual.size());
    const auto differs =
        std::mismatch(expected.cbegin(), expected.cbegin() + common, actual.cbegin());
    if (differs.first != expected.cbegin() + common)
        return differs.first - expected.cbegin();
    return expected.size() == actual.size() ? -1 : common;
}

ImageComparison compare_with_image(const QString& image_path, const QString& read_back_path)
{
    ImageComparison comparison;
    const std::optional<QByteArray> read_back = read_whole_file(read_back_path);
    if (!read_back)
        return comparison;
    comparison.read = true;
    comparison.sha256 = QCryptographicHash::hash(*read_back, QCryptographicHash::Sha256).toHex();
    // An image that cannot be read counts as empty, so a read-back with any bytes then differs at
    // offset 0.
    comparison.first_difference =
        first_difference(read_whole_file(image_path).value_or(QByteArray()), *read_back);
    return comparison;
}
