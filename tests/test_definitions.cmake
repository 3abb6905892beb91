# What tests in several folders are given by compile definition: the firmware files and the
# ways to the emulated unit, each named here once. The programs are built in
# tests/emulated_unit; a folder added before it may call these functions too, since generator
# expressions and target dependencies are resolved only once every folder has been read.

# The firmware files of the source tree that the tests flash and compare with: the carried DfuSe
# file and image, and the older image that an outdated unit holds.
set(vfu_firmware_dfu ${CMAKE_SOURCE_DIR}/resources/firmware.dfu)
set(vfu_firmware_bin ${CMAKE_SOURCE_DIR}/resources/firmware.bin)
set(vfu_old_firmware_bin ${CMAKE_SOURCE_DIR}/simulator/old_firmware.bin)

# vfu_firmware_definitions(<target>): the two images, as VFU_FIRMWARE_BIN and
# VFU_OLD_FIRMWARE_BIN. The DfuSe file has readers in tests/app only, which name it themselves.
function(vfu_firmware_definitions target)
    target_compile_definitions(${target} PRIVATE
        VFU_FIRMWARE_BIN="${vfu_firmware_bin}"
        VFU_OLD_FIRMWARE_BIN="${vfu_old_firmware_bin}")
endfunction()

# vfu_state_bus_definitions(<target>): the state-folder bus, whose units live in files. Its
# controller comes in as VFU_STATE_BUS and the folder whose libusb-1.0.so.0 is the emulated one
# as VFU_STATE_BUS_LIBUSB_DIR, for Debian's dfu-util to load in place of the real libusb. On
# Windows that folder is empty: the dfu-util.exe of the tests is linked against the emulated
# libusb itself.
function(vfu_state_bus_definitions target)
    if(WIN32)
        set(libusb_dir "")
    else()
        set(libusb_dir "$<TARGET_FILE_DIR:emulated_libusb>")
        add_dependencies(${target} emulated_libusb)
    endif()
    target_compile_definitions(${target} PRIVATE
        VFU_STATE_BUS="$<TARGET_FILE:usb_state_bus>"
        VFU_STATE_BUS_LIBUSB_DIR="${libusb_dir}")
    add_dependencies(${target} usb_state_bus)
endfunction()

# vfu_umockdev_unit_definitions(<target>): the unit that umockdev emulates (Linux only). The
# emulator comes in as VFU_DFU_UNIT_EMULATOR and umockdev's preload library as
# VFU_UMOCKDEV_PRELOAD.
function(vfu_umockdev_unit_definitions target)
    target_compile_definitions(${target} PRIVATE
        VFU_DFU_UNIT_EMULATOR="$<TARGET_FILE:dfu_unit_emulator>"
        VFU_UMOCKDEV_PRELOAD="${VFU_UMOCKDEV_PRELOAD}")
    add_dependencies(${target} dfu_unit_emulator)
endfunction()
