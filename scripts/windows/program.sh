# The program's Windows build: the dfu-util it carries, signed, and the program and its tests
# cross-built against the cached Qt. Sourced after settings.sh and cache.sh.
# shellcheck shell=bash

# The signing certificate's identity: a signed copy is made again when it or its input changed.
win_signing_stamp() {
    local input=$1 pfx=${VFU_SIGN_PFX:-$WIN_CACHE/test-signing/test.pfx}
    sha256sum "$input" "$pfx" 2>/dev/null | cut -d' ' -f1
}

win_sign_dfu_util() {
    local stamp="$WIN_SIGNED_DFU_UTIL.stamp"
    mkdir -p "$(dirname "$WIN_SIGNED_DFU_UTIL")"
    if [ -f "$WIN_SIGNED_DFU_UTIL" ] && win_stamp_matches "$stamp" "$(win_signing_stamp "$WIN_DFU_UTIL")"; then
        echo "cached: $WIN_SIGNED_DFU_UTIL"
    else
        cp "$WIN_DFU_UTIL" "$WIN_SIGNED_DFU_UTIL.partial"
        "$VFU_ROOT/scripts/windows/sign.sh" "$WIN_SIGNED_DFU_UTIL.partial"
        mv "$WIN_SIGNED_DFU_UTIL.partial" "$WIN_SIGNED_DFU_UTIL"
        win_signing_stamp "$WIN_DFU_UTIL" >"$stamp"
    fi
    "$VFU_ROOT/scripts/windows/sign.sh" --verify "$WIN_SIGNED_DFU_UTIL"
}

win_program_options() {
    local options=(
        -DCMAKE_TOOLCHAIN_FILE="$VFU_ROOT/cmake/mingw-w64.cmake"
        -DCMAKE_PREFIX_PATH="$WIN_QT" -DVFU_DFU_UTIL="$WIN_SIGNED_DFU_UTIL"
        -DCMAKE_BUILD_TYPE=Release -DVFU_WERROR=ON
        # The tests' dfu-util.exe: the same source, against the emulated libusb.
        -DVFU_DFU_UTIL_SOURCE="$WIN_DFU_UTIL_SOURCE" -DVFU_LIBUSB_INCLUDE_DIR="$WIN_LIBUSB_SOURCE/libusb"
    )
    printf '%s\n' "${options[@]}"
}

# Configured again from scratch whenever its options change (a cache keeps what it was first
# given, the toolchain above all).
win_build_program() {
    local stamp="$WIN_BUILD/vantelo-configure-stamp" options
    mapfile -t options < <(win_program_options)
    if [ ! -f "$WIN_BUILD/CMakeCache.txt" ] || ! win_stamp_matches "$stamp" "$(win_program_options)"; then
        rm -f "$WIN_BUILD/CMakeCache.txt"
        cmake -S "$VFU_ROOT" -B "$WIN_BUILD" "${options[@]}"
        win_program_options >"$stamp"
    fi
    cmake --build "$WIN_BUILD" -j "$WIN_JOBS"
}
