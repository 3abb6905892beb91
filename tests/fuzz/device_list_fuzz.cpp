// libFuzzer target: the classification of a dfu-util device listing.
#include "dfu/dfu_commands.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silence_qt_messages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The runner hands the parser the child's output decoded as UTF-8.
    const QString output = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const DeviceListing listing = parse_device_list(output);
    // A line without a usable serial gives count 0 but keeps the serials gathered before it.
    if (listing.count != 0 && listing.count != listing.serials.size())
        abort();
    if (listing.count == 0 && listing.kind != no_dfu_device)
        abort();
    for (int i = 1; i < listing.serials.size(); ++i) {
        if (listing.serials.at(i) == listing.serials.at(i - 1))
            abort();
    }
    if (listing.kind == one_dfu_device && listing.count != 1)
        abort();
    if (listing.kind == multiple_dfu_devices && listing.count < 2)
        abort();
    return 0;
}
