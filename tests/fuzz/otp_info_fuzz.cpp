// libFuzzer target: the OTP record search and decoding on arbitrary uploads.
#include "device/otp_info.h"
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
    const OTP_Info otp = parse_OTP_info(bytes);
    // A record is either blank or carries a decoded product, never both; a valid one names a
    // catalogued type.
    if (otp.blank && otp.valid)
        abort();
    if (otp.valid && !is_known_type(otp.product.type))
        abort();
    (void)otp.toString();
    return 0;
}
