// libFuzzer target: the firmware information block search and decoding on arbitrary flash
// contents.
#include "device/fw_info.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silence_qt_messages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const FW_Info info = parse_FW_info(bytes);
    // Each text field is at most 31 bytes of UTF-8 in the block; decoding never makes it longer
    // in UTF-16 units.
    if (info.name.size() > 31 || info.revision.size() > 31)
        abort();
    if (!info.valid && (!info.name.isEmpty() || !info.details.isEmpty()))
        abort();
    (void)info.toString();
    return 0;
}
