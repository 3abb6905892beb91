#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Every byte of the file at path; nothing when it cannot be opened for reading.
std::optional<QByteArray> read_whole_file(const QString& path);
