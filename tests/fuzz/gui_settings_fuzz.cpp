// libFuzzer target: the GUI settings reader on arbitrary file contents. The reader takes a
// path, so every input is written to one scratch file first.
#include "tests/fuzz/fuzz_support.h"
#include "ui/gui_settings.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {
QTemporaryDir* scratch_dir = nullptr;
QString scratch_path;
QByteArray scratch_path_bytes;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silence_qt_messages();
    // Kept for the life of the process; removed when libFuzzer exits normally.
    scratch_dir = new QTemporaryDir;
    if (!scratch_dir->isValid())
        abort();
    std::atexit([] { delete scratch_dir; });
    scratch_path = scratch_dir->filePath(QStringLiteral("settings_GUI.json"));
    scratch_path_bytes = QFile::encodeName(scratch_path);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(scratch_path_bytes.constData(), "wb");
    if (!file)
        abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        abort();
    std::fclose(file);

    const GuiSettings settings = read_settings(scratch_path);
    if (!settings.valid)
        abort();
    // The lookups and the diagnostic form walk every parsed entry.
    (void)settings.label_text(QStringLiteral("status"));
    QString text;
    QDebug(&text) << settings;
    return 0;
}
