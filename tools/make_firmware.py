#!/usr/bin/python3
"""Writes a Z4 Glint raw flash image (to be written from 0x08000000).

The image is what the upgrade tool carries and what the simulator serves. Its content is
generated deterministically from a seed: a Cortex-M vector table, the firmware information
block that the tool reads, Thumb code with literal pools, read-only strings and tables, and
initialised data. The same revision and seed always give the same bytes, so the committed
images can be regenerated and compared.

Usage: /usr/bin/python3 tools/make_firmware.py [--revision B2] [--seed N] [--output FILE]
"""

import argparse
import struct
import sys
import zlib

IMAGE_SIZE = 236556              # 0x39C0C
FLASH_BASE = 0x08000000
RAM_TOP = 0x20020000             # 128 KiB of SRAM
VECTOR_COUNT = 98                # 16 core exceptions + 82 interrupts
INFO_OFFSET = 0x1AC              # the information block begins here ...
INFO_END_OFFSET = 0x434          # ... and its end marker stands here

DEVICE_TYPE = 43
PRODUCT_NAME = "Z4"
FIELD = 32

OTP_MARKER = bytes.fromhex("11472301")
INFO_BEGIN = bytes.fromhex("12472301")
INFO_END = bytes.fromhex("13472301")

# Build data of the known releases; other revisions get values derived from the seed.
RELEASES = {
    "B1": [
        ("Build date", "Mar  7 2023"),
        ("Build time", "09:14:52"),
        ("App git hash", "4e1b7d09c2a6"),
        ("Bootloader IF git hash", "91c0f3ab57e2"),
        ("HAL git hash", "d83a2c6610f4"),
        ("BSP git hash", "2f6e90b1c7d5"),
        ("USB stack git hash", "b7045e3d9a18"),
        ("Release tag", "z4-glint-fw-B1"),
        ("Compiler", "GCC 10.3.1 20210824 (release)"),
    ],
    "B2": [
        ("Build date", "Oct 19 2023"),
        ("Build time", "16:41:07"),
        ("App git hash", "a63f5c1e08d9"),
        ("Bootloader IF git hash", "91c0f3ab57e2"),
        ("HAL git hash", "e5d4710b3c8a"),
        ("BSP git hash", "2f6e90b1c7d5"),
        ("USB stack git hash", "c2918ad4f063"),
        ("Release tag", "z4-glint-fw-B2"),
        ("Compiler", "GCC 10.3.1 20210824 (release)"),
    ],
}

PERIPHERALS = [0x40023800, 0x40023C00, 0x40020000, 0x40020400, 0x40020800, 0x40011000,
               0x40004400, 0x40013000, 0x40005400, 0x40012000, 0x40000000, 0x40000400,
               0x40026400, 0x50000000, 0x50000800, 0xE000E100, 0xE000ED00, 0xE000E010]

STRINGS = [
    "Vantelo", "Z4 Glint", "Z4 Glint DFU", "Vantelo Z4 Glint Flash", "Flash unit",
    "TTL", "M", "HSS", "2nd curtain", "Stroboscopic", "Optical slave", "Radio master",
    "Radio slave", "Channel %u", "Group %c", "Zoom %umm", "Power 1/%u", "%+d.%u EV",
    "Ready", "Charging", "Overheat - please wait", "Battery low", "Modelling light",
    "Settings", "Language", "Display contrast", "Auto power off", "Sound", "Reset to defaults",
    "Firmware %s", "Serial %08lX%08lX%08lX", "USB connected", "USB disconnected",
    "Entering update mode", "HSE startup timeout", "PLL lock timeout", "Flash erase error",
    "Flash program error", "Assertion failed: %s:%d", "Hard fault at %08lX",
    "Watchdog reset", "Brown-out reset", "Power-on reset", "Software reset",
    "I2C bus busy", "SPI timeout", "ADC overrun", "Capacitor voltage %u V",
    "Tube temperature %d C", "Head angle %d deg", "Fresnel position %u",
    "Calibration data invalid", "Calibration OK", "EEPROM emulation full",
    "ERR %u", "OK", "ON", "OFF", "AUTO", "MANUAL", "%s: %s", "%lu ms",
    "../Core/Src/main.c", "../Core/Src/flash_ctrl.c", "../Core/Src/ui_menu.c",
    "../Drivers/HAL/Src/hal_rcc.c", "../Drivers/HAL/Src/hal_gpio.c",
    "../Middlewares/USB_Device/Core/usbd_core.c", "0123456789ABCDEF",
]


class Rng:
    """xorshift64*: small, fast and the same on every Python version."""

    def __init__(self, seed):
        self.state = (seed * 0x9E3779B97F4A7C15 + 0x2545F4914F6CDD1D) & 0xFFFFFFFFFFFFFFFF
        if self.state == 0:
            self.state = 1

    def next64(self):
        x = self.state
        x ^= x >> 12
        x ^= (x << 25) & 0xFFFFFFFFFFFFFFFF
        x ^= x >> 27
        self.state = x
        return (x * 0x2545F4914F6CDD1D) & 0xFFFFFFFFFFFFFFFF

    def below(self, n):
        return (self.next64() >> 32) % n

    def between(self, lo, hi):
        return lo + self.below(hi - lo + 1)

    def choice(self, items):
        return items[self.below(len(items))]


def text_field(text):
    raw = text.encode("utf-8")
    if len(raw) > FIELD - 1:
        sys.exit("text too long for a 32-byte field: %r" % text)
    return raw + b"\0" * (FIELD - len(raw))


def derived_details(revision, rng):
    def git_hash():
        return "%012x" % (rng.next64() & 0xFFFFFFFFFFFF)
    return [
        ("Build date", "Jan %2u 2024" % rng.between(1, 28)),
        ("Build time", "%02u:%02u:%02u" % (rng.below(24), rng.below(60), rng.below(60))),
        ("App git hash", git_hash()),
        ("Bootloader IF git hash", git_hash()),
        ("HAL git hash", git_hash()),
        ("BSP git hash", git_hash()),
        ("USB stack git hash", git_hash()),
        ("Release tag", "z4-glint-fw-" + revision),
        ("Compiler", "GCC 10.3.1 20210824 (release)"),
    ]


def info_block(revision, details):
    block = INFO_BEGIN + bytes([DEVICE_TYPE, 0xFF, 0xFF, 0xFF])
    block += text_field(PRODUCT_NAME) + text_field(revision)
    for key, value in details:
        block += text_field(key) + text_field(value)
    block += INFO_END
    assert len(block) == INFO_END_OFFSET + 4 - INFO_OFFSET
    return block


class CodeWriter:
    """Lays out Thumb functions, each followed by its literal pool."""

    def __init__(self, rng, base):
        self.rng = rng
        self.base = base              # image offset of the first byte written here
        self.out = bytearray()
        self.functions = []           # image offsets of function entries
        self.calls = []               # (position in out, caller index) to patch with BL
        self.literal_sites = []       # (position in out, kind) of pool words to fill later

    def half(self, value):
        self.out += struct.pack("<H", value & 0xFFFF)

    def word(self, value):
        self.out += struct.pack("<I", value & 0xFFFFFFFF)

    def align4(self):
        if len(self.out) % 4:
            self.half(0xBF00)         # nop

    def body_instruction(self, pool_slots):
        rng = self.rng
        rd, rn, rm = rng.below(8), rng.below(8), rng.below(8)
        kind = rng.below(16)
        if kind == 0:
            self.half(0x2000 | rd << 8 | rng.below(256))                  # movs rd, #imm
        elif kind == 1 and pool_slots:
            pool_slots.append((len(self.out), rd))                        # ldr rd, [pc, #x]
            self.half(0x4800 | rd << 8)
        elif kind == 2:
            self.half(0x6800 | rng.below(32) << 6 | rn << 3 | rd)         # ldr rd, [rn, #x]
        elif kind == 3:
            self.half(0x6000 | rng.below(32) << 6 | rn << 3 | rd)         # str rd, [rn, #x]
        elif kind == 4:
            self.half(0x1C00 | rng.below(8) << 6 | rn << 3 | rd)          # adds rd, rn, #x
        elif kind == 5:
            self.half(0x2800 | rn << 8 | rng.below(256))                  # cmp rn, #imm
            self.half(rng.choice([0xD000, 0xD100, 0xD300, 0xD800]) | rng.between(1, 12))
        elif kind == 6:
            self.calls.append(len(self.out))                              # bl <function>
            self.half(0xF000)
            self.half(0xF800)
        elif kind == 7:
            self.half(0x0000 | rng.between(1, 31) << 6 | rm << 3 | rd)    # lsls rd, rm, #x
        elif kind == 8:
            self.half(0x4000 | rng.choice([0, 1, 12, 14]) << 6 | rm << 3 | rd)  # ands/eors/...
        elif kind == 9:
            self.half(0x7800 | rng.below(32) << 6 | rn << 3 | rd)         # ldrb rd, [rn, #x]
        elif kind == 10:
            self.half(0x8000 | rng.below(32) << 6 | rn << 3 | rd)         # strh rd, [rn, #x]
        elif kind == 11:
            self.half(0xF8D0 | rn)                                        # ldr.w rd, [rn, #x]
            self.half(rd << 12 | rng.below(64) * 4)
        elif kind == 12:
            imm = rng.below(0x10000)                                      # movw rd, #imm16
            self.half(0xF240 | (imm >> 1) & 0x0400 | imm >> 12)
            self.half((imm >> 8 & 7) << 12 | rd << 8 | imm & 0xFF)
        elif kind == 13:
            self.half(0x9000 | rd << 8 | rng.below(16))                   # str rd, [sp, #x]
        elif kind == 14:
            self.half(0x4600 | rm << 3 | rd)                              # mov rd, rm
        else:
            self.half(0x1800 | rm << 6 | rn << 3 | rd)                    # adds rd, rn, rm

    def function(self):
        rng = self.rng
        if rng.below(3) == 0:
            self.align4()
        entry = self.base + len(self.out)
        self.functions.append(entry)
        leaf = rng.below(4) == 0
        if leaf:
            for _ in range(rng.between(2, 10)):
                self.body_instruction([])
            self.half(0x4770)                                             # bx lr
            return
        push = rng.choice([(0xB510, 0xBD10), (0xB538, 0xBD38), (0xB5F8, 0xBDF8),
                           (0xB570, 0xBD70), (0xE92D, None)])
        if push[1] is None:
            self.half(0xE92D)                                             # push.w {r4-r9, lr}
            self.half(0x43F0)
        else:
            self.half(push[0])
        frame = rng.below(4) * 2
        if frame:
            self.half(0xB080 | frame)                                     # sub sp, #x
        pool_slots = []
        for _ in range(rng.between(8, 90)):
            self.body_instruction(pool_slots)
        if frame:
            self.half(0xB000 | frame)                                     # add sp, #x
        if push[1] is None:
            self.half(0xE8BD)                                             # pop.w {r4-r9, pc}
            self.half(0x83F0)
        else:
            self.half(push[1])
        self.pool(pool_slots)

    def pool(self, slots):
        if not slots:
            return
        self.align4()
        pool_start = len(self.out)
        for index, (site, _) in enumerate(slots):
            self.literal_sites.append((len(self.out), self.rng.below(4)))
            self.word(0)
            pc = (self.base + site + 4) & ~3
            offset = (self.base + pool_start + 4 * index - pc) // 4
            value = struct.unpack_from("<H", self.out, site)[0]
            struct.pack_into("<H", self.out, site, value | min(offset, 255))

    def default_handler(self):
        self.align4()
        self.functions.append(self.base + len(self.out))
        self.half(0xE7FE)                                                 # b .
        self.half(0xBF00)

    def patch_calls(self):
        for site in self.calls:
            target = self.rng.choice(self.functions)
            offset = (target - (self.base + site + 4)) >> 1
            s = 1 if offset < 0 else 0
            offset &= 0x3FFFFF
            hi = 0xF000 | s << 10 | offset >> 11 & 0x3FF
            lo = 0xF800 | offset & 0x7FF
            struct.pack_into("<HH", self.out, site, hi, lo)

    def fill_literals(self, string_addresses, ram_size):
        for site, kind in self.literal_sites:
            if kind == 0:
                value = self.rng.choice(PERIPHERALS) + 4 * self.rng.below(16)
            elif kind == 1:
                value = 0x20000000 + 4 * self.rng.below(ram_size // 4)
            elif kind == 2:
                value = self.rng.choice(string_addresses)
            else:
                value = FLASH_BASE + (self.rng.choice(self.functions) | 1)
            struct.pack_into("<I", self.out, site, value)


def strings_section(base):
    out = bytearray()
    addresses = []
    for text in STRINGS:
        addresses.append(FLASH_BASE + base + len(out))
        out += text.encode("ascii") + b"\0"
        out += b"\0" * (-len(out) % 4)
    return out, addresses


def tables_section(rng):
    out = bytearray()
    # 5 x 7 display font: one byte per column, 96 printable characters.
    for _ in range(96):
        out += bytes(rng.below(128) for _ in range(5))
    out += b"\0" * (-len(out) % 4)
    # Flash power steps (tenths of a stop) and a 256-entry gamma table for the display.
    for step in range(64):
        out += struct.pack("<H", 1000 - step * 15 + rng.below(5))
    for i in range(256):
        out += bytes([min(255, (i * i) // 255 + rng.below(3))])
    # Zoom head positions in motor steps.
    for mm in range(24, 201, 4):
        out += struct.pack("<I", mm * 37 + rng.below(9))
    return out


def data_section(rng, size):
    out = bytearray()
    while len(out) < size:
        kind = rng.below(3)
        if kind == 0:
            out += struct.pack("<I", rng.below(1024))
        elif kind == 1:
            out += struct.pack("<I", 0x20000000 + 4 * rng.below(0x8000))
        else:
            out += struct.pack("<I", 0)
    return out[:size]


def clear_stray_markers(image, keep):
    """Makes sure the marker sequences occur nowhere but in the information block."""
    for marker in (OTP_MARKER, INFO_BEGIN, INFO_END):
        changed = True
        while changed:
            changed = False
            pos = image.find(marker)
            while pos >= 0:
                if pos not in keep:
                    image[pos + 1] ^= 0x08    # 47 -> 4F breaks every marker
                    changed = True
                pos = image.find(marker, pos + 1)


def build_image(revision, seed):
    rng = Rng(seed)
    details = RELEASES.get(revision) or derived_details(revision, rng)
    image = bytearray(IMAGE_SIZE)

    code_base = INFO_END_OFFSET + 4
    tables = tables_section(rng)
    data = data_section(rng, 0x1800)
    strings_size = len(strings_section(0)[0])
    # Fill the flash up to a little erased space at the end, like a linked image would.
    code_budget = IMAGE_SIZE - code_base - strings_size - len(tables) - len(data) - 1024
    code = CodeWriter(rng, code_base)
    for _ in range(24):
        code.default_handler()
    while len(code.out) < code_budget - 512:
        code.function()
    code.align4()
    code.patch_calls()

    strings, string_addresses = strings_section(code_base + len(code.out))
    code.fill_literals(string_addresses, 0x20000)

    layout = bytearray(code.out) + strings + tables + data
    padding = IMAGE_SIZE - code_base - len(layout)
    if padding < 0:
        sys.exit("image content too large by %d bytes" % -padding)
    layout += b"\xFF" * padding

    image[code_base:] = layout
    image[INFO_OFFSET:INFO_END_OFFSET + 4] = info_block(revision, details)
    write_vectors(image, rng, code.functions)
    # The 36 bytes between the vector table and the block: the reset trampoline.
    tail = bytearray()
    while len(tail) < INFO_OFFSET - 4 * VECTOR_COUNT:
        tail += struct.pack("<H", rng.choice([0x4800, 0x4780, 0x4700, 0xBF00, 0x4685]))
    image[4 * VECTOR_COUNT:INFO_OFFSET] = tail

    clear_stray_markers(image, {INFO_OFFSET, INFO_END_OFFSET})
    return bytes(image)


def write_vectors(image, rng, functions):
    default = FLASH_BASE + functions[0] | 1
    reserved = {7, 8, 9, 10, 13}
    named = [f for f in functions[24:]]
    vectors = [RAM_TOP]
    for index in range(1, VECTOR_COUNT):
        if index in reserved:
            vectors.append(0)
        elif index < 16 or rng.below(3) == 0:
            vectors.append(FLASH_BASE + rng.choice(named) | 1)
        elif index < 16 + 24:
            vectors.append(FLASH_BASE + functions[index - 16] | 1)
        else:
            vectors.append(default)
    struct.pack_into("<%dI" % VECTOR_COUNT, image, 0, *vectors)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--revision", default="B2", help="two-character firmware revision")
    parser.add_argument("--seed", type=int, help="generator seed (default: from the revision)")
    parser.add_argument("--output", default="resources/firmware.bin")
    args = parser.parse_args()
    if len(args.revision.encode()) != 2:
        sys.exit("the revision must have two characters")
    seed = args.seed if args.seed is not None else zlib.crc32(args.revision.encode())
    image = build_image(args.revision, seed)
    with open(args.output, "wb") as out:
        out.write(image)
    print("%s: revision %s, seed %d, %d bytes" % (args.output, args.revision, seed, len(image)))


if __name__ == "__main__":
    main()
