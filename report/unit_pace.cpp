#include "report/unit_pace.h"

namespace {

// The STM32F4's typical figures (the datasheets' flash memory characteristics at 2.7 to 3.6 V,
// x32 parallelism), the same that the emulated unit of the tests waits out with "pace real".
constexpr qint64 erase_16k_us = 250000;
constexpr qint64 erase_64k_us = 550000;
constexpr qint64 erase_128k_us = 1000000;
constexpr qint64 word_program_us = 16;
// Control transfers on a full-speed bus carry about half a megabyte per second.
constexpr qint64 control_bytes_per_s = 500 * 1000LL;
// DfuSe's transfer size, and the poll timeout that dfu-util sleeps after each block.
constexpr qint64 block_bytes = 2048;
constexpr qint64 poll_us = 1000;
// The identification reads the OTP area and the firmware header.
constexpr qint64 identify_bytes = 512 + 2048;
// After the leave the unit runs its firmware's start and its bootloader is back.
constexpr qint64 restart_us = 300000;

qint64 wire_us(qint64 bytes)
{
    return bytes * 1000000 / control_bytes_per_s;
}

// The sectors from the start of the flash that an image of that size touches: four of 16 KB,
// one of 64 KB, then 128 KB each.
qint64 erase_us(qint64 bytes)
{
    qint64 us = 0;
    qint64 covered = 0;
    for (int sector = 0; covered < bytes; ++sector) {
        const qint64 size = sector < 4 ? 16 * 1024 : sector == 4 ? 64 * 1024 : 128 * 1024;
        us += sector < 4 ? erase_16k_us : sector == 4 ? erase_64k_us : erase_128k_us;
        covered += size;
    }
    return us;
}

} // namespace

std::array<qint64, phase_count> unit_pace_ms(qint64 image_bytes)
{
    const qint64 blocks = (image_bytes + block_bytes - 1) / block_bytes;
    const qint64 block_us = block_bytes / 4 * word_program_us + wire_us(block_bytes) + poll_us;
    return {wire_us(identify_bytes) / 1000, (erase_us(image_bytes) + blocks * block_us) / 1000,
            restart_us / 1000, wire_us(image_bytes) / 1000};
}
