# The program's Windows build: the dfu-util it carries, signed, and the program and its tests
# cross-built against the cached Qt and its Svg and Charts. Sourced after settings.sh and cache.sh.
# shellcheck shell=bash

# The signed copy's stamp: the tool and the signing certificate, so that the copy is made again
# when either changed.
win_signed_dfu_util_stamp() {
    local pfx=${VFU_SIGN_PFX:-$WIN_CACHE/test-signing/test.pfx}
    sha256sum "$WIN_DFU_UTIL" "$pfx" 2>/dev/null | cut -d' ' -f1
}

win_sign_dfu_util() {
    mkdir -p "$(dirname "$WIN_SIGNED_DFU_UTIL")"
    win_unless_cached "$WIN_SIGNED_DFU_UTIL" "$WIN_SIGNED_DFU_UTIL" "$WIN_SIGNED_DFU_UTIL.stamp" \
        win_signed_dfu_util_stamp win_make_signed_dfu_util
    # Checked on every run, a cached copy too: its stamp leaves out the authority it is checked
    # against.
    "$WIN_SIGN" --verify "$WIN_SIGNED_DFU_UTIL"
}

# Signed as a copy beside it and moved in once signed: a signed tool that is there is whole.
win_make_signed_dfu_util() {
    cp "$WIN_DFU_UTIL" "$WIN_SIGNED_DFU_UTIL.partial"
    "$WIN_SIGN" "$WIN_SIGNED_DFU_UTIL.partial"
    mv "$WIN_SIGNED_DFU_UTIL.partial" "$WIN_SIGNED_DFU_UTIL"
}

win_program_options() {
    local options=(
        -DCMAKE_TOOLCHAIN_FILE="$VFU_ROOT/cmake/mingw-w64.cmake"
        -DCMAKE_PREFIX_PATH="$WIN_QT;$WIN_QT_EXTRAS" -DVFU_DFU_UTIL="$WIN_SIGNED_DFU_UTIL"
        # Qt Svg and Charts live in a prefix of their own, which find_package(Qt5 COMPONENTS
        # ...) does not search (it looks beside Qt5Config.cmake only): their folders are named.
        -DQt5Svg_DIR="$WIN_QT_EXTRAS/lib/cmake/Qt5Svg"
        -DQt5Charts_DIR="$WIN_QT_EXTRAS/lib/cmake/Qt5Charts"
        -DCMAKE_BUILD_TYPE=Release -DVFU_WERROR=ON
        # The tests' dfu-util.exe: the same source, against the emulated libusb.
        -DVFU_DFU_UTIL_SOURCE="$WIN_DFU_UTIL_SOURCE" -DVFU_LIBUSB_INCLUDE_DIR="$WIN_LIBUSB_SOURCE/libusb"
    )
    printf '%s\n' "${options[@]}"
}

win_build_program() {
    win_unless_cached "" "$WIN_BUILD/CMakeCache.txt" "$WIN_BUILD/vantelo-configure-stamp" \
        win_program_options win_configure_program
    cmake --build "$WIN_BUILD" -j "$WIN_JOBS"
}

# Configured again from scratch whenever its options change (a cache keeps what it was first
# given, the toolchain above all).
win_configure_program() {
    local options
    mapfile -t options < <(win_program_options)
    rm -f "$WIN_BUILD/CMakeCache.txt"
    cmake -S "$VFU_ROOT" -B "$WIN_BUILD" "${options[@]}"
}
