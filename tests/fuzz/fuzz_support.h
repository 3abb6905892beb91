#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

// The parsers log what they reject; formatting and writing those lines would cost more than
// the parsing itself and bury libFuzzer's own output, so the fuzzers drop every message.
inline void drop_message(QtMsgType, const QMessageLogContext&, const QString&) {}

inline void silence_qt_messages()
{
    qInstallMessageHandler(drop_message);
}
