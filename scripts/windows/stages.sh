# The stages of scripts/build-windows.sh, one function each. Sourced after common.sh.

WIN_TRIPLE=x86_64-w64-mingw32
# Debian's source packages that the build takes, each at the one version it was made for.
WIN_QT_VERSION=5.15.8
WIN_LIBUSB_VERSION=1.0.26
WIN_DFU_UTIL_VERSION=0.11
WIN_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/vantelo-win64"
WIN_SRC="$WIN_CACHE/src"
WIN_QT_SOURCE="$WIN_SRC/qtbase-opensource-src-$WIN_QT_VERSION+dfsg"
WIN_LIBUSB_SOURCE="$WIN_SRC/libusb-1.0-$WIN_LIBUSB_VERSION"
WIN_DFU_UTIL_SOURCE="$WIN_SRC/dfu-util-$WIN_DFU_UTIL_VERSION"
WIN_QT="$WIN_CACHE/qt-$WIN_QT_VERSION"
WIN_DFU_UTIL_DIR="$WIN_CACHE/dfu-util-$WIN_DFU_UTIL_VERSION"
WIN_DFU_UTIL="$WIN_DFU_UTIL_DIR/dfu-util.exe"
WIN_BUILD="$VFU_ROOT/build-win64"
# The tool as the program carries it: signed before it is compiled in.
WIN_SIGNED_DFU_UTIL="$WIN_BUILD/signed/dfu-util.exe"
WIN_JOBS=$(nproc 2>/dev/null || echo 2)
# The programs that the zip and the setup ship, signed.
WIN_PROGRAMS=(vantelo-firmware-upgrade.exe vfu.exe)

WIN_PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
    wine wine64
    cmake make perl python3 pkg-config autoconf automake libtool dpkg-dev
    xvfb xauth xdotool imagemagick zip fonts-dejavu-core
    nsis osslsigncode openssl
    qttools5-dev-tools # lrelease: the translations are compiled on this machine
    qttranslations5-l10n # Qt's own .qm files, carried as they are
)

# Only what the program and its tests need: Core, Gui, Widgets, Test, the windows and offscreen
# platforms and the windowsvista style. Debian's source lacks wintab, hence no tablet events.
WIN_QT_OPTIONS=(
    -xplatform win32-g++ -device-option "CROSS_COMPILE=$WIN_TRIPLE-"
    -prefix "$WIN_QT" -release -shared -opensource -confirm-license
    -nomake examples -nomake tests
    -no-opengl -no-dbus -no-icu -no-openssl -no-feature-sql -no-feature-tabletevent
    -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-pcre -qt-harfbuzz
)
WIN_QT_MODULES=(corelib winmain gui widgets testlib platformsupport)
WIN_QT_PLUGINS=(platforms/windows platforms/offscreen styles/windowsvista imageformats/jpeg)
WIN_QT_PLUGIN_LIBRARIES=(3rdparty-libjpeg) # the bundled libraries the plugins link

WIN_STAGE_TIMES=()

# win_stage <title> <function>: runs one stage and notes how long it took.
win_stage() {
    local title=$1 started=$SECONDS
    echo "== $title"
    "$2"
    WIN_STAGE_TIMES+=("$(printf '%-26s %4d s' "$title" $((SECONDS - started)))")
}

win_report_times() {
    echo "build-windows.sh: stages"
    printf '  %s\n' "${WIN_STAGE_TIMES[@]}"
    echo "  total                      $(printf '%4d' "$SECONDS") s"
}

win_install_packages() {
    vfu_install_packages "${WIN_PACKAGES[@]}"
}

# The deb-src entries of every enabled deb822 entry, in a file of our own: the system's files
# stay as they are.
win_deb_src_entries() {
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        [ "$(basename "$file")" = vantelo-win64-src.sources ] && continue
        awk 'BEGIN { RS = ""; FS = "\n" }
             {
                 binary = 0; enabled = 1
                 for (i = 1; i <= NF; i++) {
                     if ($i ~ /^Types:/) {
                         n = split($i, types, /[ \t]+/)
                         for (t = 2; t <= n; t++) if (types[t] == "deb") binary = 1
                     }
                     if ($i ~ /^Enabled:[ \t]*no/) enabled = 0
                 }
                 if (!binary || !enabled) next
                 for (i = 1; i <= NF; i++) {
                     if ($i ~ /^#/) continue
                     if ($i ~ /^Types:/) print "Types: deb-src"; else print $i
                 }
                 print ""
             }' "$file"
    done
}

win_fetch_sources() {
    local list=/etc/apt/sources.list.d/vantelo-win64-src.sources
    local entries sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    entries=$(win_deb_src_entries)
    if [ -z "$entries" ]; then
        echo "build-windows.sh: no enabled deb822 entry in /etc/apt/sources.list.d to add" \
            "deb-src entries for" >&2
        return 1
    fi
    if [ ! -f "$list" ] || [ "$(cat "$list")" != "$entries" ]; then
        printf '%s\n' "$entries" | "${sudo[@]}" tee "$list" >/dev/null
        "${sudo[@]}" apt-get update -qq
    fi
    win_fetch_source qtbase-opensource-src "$WIN_QT_SOURCE"
    win_fetch_source libusb-1.0 "$WIN_LIBUSB_SOURCE"
    win_fetch_source dfu-util "$WIN_DFU_UTIL_SOURCE"
}

# win_fetch_source <package> <folder>: Debian's source of the package, unpacked into the folder.
# It is unpacked beside the cache and moved in once complete, so a folder that is there is
# whole, even after a run that was stopped while it unpacked.
win_fetch_source() {
    local package=$1 folder=$2
    [ -d "$folder" ] && return 0
    local partial="$WIN_SRC/.partial"
    rm -rf "$partial"
    mkdir -p "$partial"
    (cd "$partial" && apt-get source -qq "$package")
    if [ ! -d "$partial/$(basename "$folder")" ]; then
        echo "build-windows.sh: Debian's $package is not the version the build expects" \
            "any more ($(basename "$folder"))" >&2
        return 1
    fi
    mv "$partial/$(basename "$folder")" "$folder"
    rm -rf "$partial"
}

win_qt_stamp() {
    printf '%s\n' "$WIN_QT_VERSION" "${WIN_QT_OPTIONS[@]}" "${WIN_QT_MODULES[@]}"
}

# The plugins have a stamp of their own: a plugin added later is built alone.
win_qt_plugins_stamp() {
    printf '%s\n' "$(win_qt_stamp)" "${WIN_QT_PLUGIN_LIBRARIES[@]}" "${WIN_QT_PLUGINS[@]}"
}

# win_stamp_matches <file> <text>: whether a build's stamp file holds the text.
win_stamp_matches() {
    [ -f "$1" ] && [ "$(cat "$1")" = "$2" ]
}

# The configured build folder stays in the cache, so that a plugin added later is built alone.
win_build_qt() {
    local source="$WIN_QT_SOURCE"
    local build="$WIN_CACHE/build/qt"
    if win_stamp_matches "$WIN_QT/vantelo-stamp" "$(win_qt_stamp)" && [ -x "$build/bin/qmake" ]; then
        echo "cached: $WIN_QT"
        win_build_qt_plugins "$source" "$build"
        return 0
    fi
    rm -rf "$build" "$WIN_QT"
    mkdir -p "$build/src"
    (cd "$build" && "$source/configure" "${WIN_QT_OPTIONS[@]}" >configure.log 2>&1) ||
        { tail -30 "$build/configure.log"; return 1; }
    (cd "$build/src" && ../bin/qmake "$source/src/src.pro" >/dev/null)
    # The plain targets build what a module needs first (the bundled third-party libraries);
    # the install targets then copy the modules without building those.
    local module targets=() installs=()
    for module in "${WIN_QT_MODULES[@]}"; do
        targets+=("sub-$module")
        installs+=("sub-$module-install_subtargets")
    done
    make -C "$build/src" -j "$WIN_JOBS" -s "${targets[@]}"
    make -C "$build/src" -s "${installs[@]}"
    make -C "$build" -s sub-qmake-qmake-aux-pro-install_subtargets install_mkspecs
    win_build_qt_plugins "$source" "$build"
    win_qt_stamp >"$WIN_QT/vantelo-stamp"
}

# Each plugin from its own project file: the plugins' top-level project would also configure
# plugins that need modules left out here. A plugin built before is not built again.
win_build_qt_plugins() {
    local source=$1 build=$2 plugin library
    if win_stamp_matches "$WIN_QT/vantelo-plugins-stamp" "$(win_qt_plugins_stamp)"; then
        echo "cached: the plugins ${WIN_QT_PLUGINS[*]}"
        return 0
    fi
    for library in "${WIN_QT_PLUGIN_LIBRARIES[@]}"; do
        make -C "$build/src" -s "sub-$library"
    done
    for plugin in "${WIN_QT_PLUGINS[@]}"; do
        [ -f "$build/src/plugins/$plugin/Makefile" ] ||
            (mkdir -p "$build/src/plugins/$plugin" && cd "$build/src/plugins/$plugin" &&
                "$build/bin/qmake" "$source/src/plugins/$plugin/$(basename "$plugin").pro" >/dev/null)
        make -C "$build/src/plugins/$plugin" -j "$WIN_JOBS" -s install
    done
    win_qt_plugins_stamp >"$WIN_QT/vantelo-plugins-stamp"
}

# libusb is static, so the tool is one file that needs nothing beside it.
WIN_LIBUSB_CONFIGURE=(-q --host=$WIN_TRIPLE --enable-static --disable-shared)
WIN_DFU_UTIL_CONFIGURE=(-q --host=$WIN_TRIPLE)
WIN_DFU_UTIL_LDFLAGS=-static

win_dfu_util_stamp() {
    printf '%s\n' "libusb $WIN_LIBUSB_VERSION" "${WIN_LIBUSB_CONFIGURE[@]}" \
        "dfu-util $WIN_DFU_UTIL_VERSION" "${WIN_DFU_UTIL_CONFIGURE[@]}" "$WIN_DFU_UTIL_LDFLAGS"
}

win_build_dfu_util() {
    local stamp="$WIN_DFU_UTIL_DIR/vantelo-stamp"
    if [ -x "$WIN_DFU_UTIL" ] && win_stamp_matches "$stamp" "$(win_dfu_util_stamp)"; then
        echo "cached: $WIN_DFU_UTIL"
        return 0
    fi
    local build="$WIN_CACHE/build" libusb="$WIN_CACHE/libusb"
    rm -rf "$build/libusb" "$build/dfu-util" "$libusb" "$WIN_DFU_UTIL_DIR"
    mkdir -p "$build/libusb" "$build/dfu-util" "$WIN_DFU_UTIL_DIR"
    (cd "$build/libusb" &&
        "$WIN_LIBUSB_SOURCE/configure" "${WIN_LIBUSB_CONFIGURE[@]}" --prefix="$libusb" &&
        make -s -j "$WIN_JOBS" install) >"$build/libusb.log" 2>&1 ||
        { tail -30 "$build/libusb.log"; return 1; }
    (cd "$build/dfu-util" &&
        PKG_CONFIG_LIBDIR="$libusb/lib/pkgconfig" LDFLAGS="$WIN_DFU_UTIL_LDFLAGS" \
            "$WIN_DFU_UTIL_SOURCE/configure" "${WIN_DFU_UTIL_CONFIGURE[@]}" &&
        make -s -j "$WIN_JOBS") >"$build/dfu-util.log" 2>&1 ||
        { tail -30 "$build/dfu-util.log"; return 1; }
    cp "$build/dfu-util/src/dfu-util.exe" "$WIN_DFU_UTIL"
    cp "$WIN_DFU_UTIL_SOURCE/COPYING" "$WIN_DFU_UTIL_DIR/dfu-util-COPYING.txt"
    cp "$WIN_LIBUSB_SOURCE/COPYING" "$WIN_DFU_UTIL_DIR/libusb-COPYING.txt"
    rm -rf "$build/libusb" "$build/dfu-util"
    win_dfu_util_stamp >"$stamp"
}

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

win_version() {
    sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' "$VFU_ROOT/CMakeLists.txt"
}

# The runtime DLLs of the posix-threads mingw compiler, found where the compiler looks.
win_runtime_dlls() {
    local dll
    for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
        $WIN_TRIPLE-g++-posix -print-file-name="$dll"
    done
}

win_collect_dist() {
    local name="vantelo-firmware-upgrade-$(win_version)-win64"
    local dist="$VFU_ROOT/dist" folder="$VFU_ROOT/dist/$name"
    rm -rf "$folder" "$dist/$name.zip"
    mkdir -p "$folder/platforms" "$folder/styles" "$folder/licences"
    # The window program and vfu, the console program for service benches, side by side.
    local exe
    for exe in "${WIN_PROGRAMS[@]}"; do
        cp "$WIN_BUILD/$exe" "$folder/"
        "$VFU_ROOT/scripts/windows/sign.sh" "$folder/$exe"
        "$VFU_ROOT/scripts/windows/sign.sh" --verify "$folder/$exe"
    done
    cp "$WIN_QT"/bin/Qt5{Core,Gui,Widgets}.dll "$folder/"
    cp "$WIN_QT/plugins/platforms/qwindows.dll" "$folder/platforms/"
    cp "$WIN_QT/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/"
    mkdir -p "$folder/imageformats"
    cp "$WIN_QT/plugins/imageformats/qjpeg.dll" "$folder/imageformats/"  # the background picture
    local dlls
    mapfile -t dlls < <(win_runtime_dlls)
    cp "${dlls[@]}" "$folder/"
    # Debian ships the runtime DLLs with their debugging symbols: four times their size.
    $WIN_TRIPLE-strip --strip-unneeded "$folder"/lib*.dll
    local qt_source="$WIN_QT_SOURCE"
    cp "$qt_source/LICENSE.LGPL3" "$folder/licences/Qt-LGPL-3.0.txt"
    cp "$qt_source/LICENSE.GPL2" "$folder/licences/Qt-GPL-2.0.txt"
    cp "$WIN_DFU_UTIL_DIR/dfu-util-COPYING.txt" "$folder/licences/dfu-util-GPL-2.0.txt"
    cp "$WIN_DFU_UTIL_DIR/libusb-COPYING.txt" "$folder/licences/libusb-LGPL-2.1.txt"
    cp "$VFU_ROOT/resources/fonts-LICENSE.txt" "$folder/licences/fonts-OFL-1.1.txt"
    cp "$VFU_ROOT/packaging/windows/README-licences.txt" "$folder/licences/README.txt"
    (cd "$dist" && zip -qr "$name.zip" "$name")
    echo "dist/$name.zip"
}

# win_setup_file_list <folder>: the include that names the folder's files for the setup: the
# macro INSTALL_FILES puts each in place, REMOVE_FILES removes exactly those, folders last.
win_setup_file_list() {
    local folder=$1 file dir
    echo '!macro INSTALL_FILES'
    (cd "$folder" && find . -type d | sort) | while read -r dir; do
        dir=${dir#.}
        echo "    SetOutPath \"\$INSTDIR${dir//\//\\}\""
        find "$folder$dir" -maxdepth 1 -type f | sort | while read -r file; do
            echo "    File \"$file\""
        done
    done
    echo '    SetOutPath "$INSTDIR"'
    echo '!macroend'
    echo '!macro REMOVE_FILES'
    (cd "$folder" && find . -type f | sort) | while read -r file; do
        file=${file#./}
        echo "    Delete \"\$INSTDIR\\${file//\//\\}\""
    done
    (cd "$folder" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
        dir=${dir#./}
        echo "    RMDir \"\$INSTDIR\\${dir//\//\\}\""
    done
    echo '!macroend'
}

# win_make_setup <version> <folder> <setup.exe>: the signed setup of the folder's files.
# The setup's pictures, made from the window's artwork as the icon is: the welcome and finish
# pages show the unit from the window's background, the other pages' header the program's icon.
# 24-bit BMP (BMP3), as the installer's pages take them.
win_setup_pictures() {
    local work=$1
    convert "$VFU_ROOT/resources/background.jpg" -crop 260x470+303+0 +repage \
        -resize '164x314^' -gravity center -extent 164x314 -type TrueColor \
        "BMP3:$work/welcome.bmp" &&
        convert -size 150x57 xc:white \
            \( "$VFU_ROOT/packaging/com.vantelo.FirmwareUpgrade.png" -resize 48x48 \) \
            -gravity east -geometry +6+0 -composite -type TrueColor "BMP3:$work/header.bmp"
}

win_make_setup() {
    local version=$1 folder out=$3 work
    folder=$(realpath "$2") # the list names the files by their full paths
    work=$(mktemp -d)
    win_setup_file_list "$folder" >"$work/files.nsh"
    win_setup_pictures "$work" || { rm -rf "$work"; return 1; }
    local sign="bash $VFU_ROOT/scripts/windows/sign.sh"
    makensis -V2 -INPUTCHARSET UTF8 \
        -DVERSION="$version" -DDIST_DIR="$folder" -DFILE_LIST="$work/files.nsh" \
        -DICON="$WIN_BUILD/windows/vantelo-firmware-upgrade.ico" -DOUT_FILE="$out" \
        -DWELCOME_BITMAP="$work/welcome.bmp" -DHEADER_BITMAP="$work/header.bmp" \
        "-DSIGN=$sign \"%1\"" "$VFU_ROOT/packaging/windows/setup.nsi" ||
        { rm -rf "$work"; return 1; }
    rm -rf "$work"
    "$VFU_ROOT/scripts/windows/sign.sh" "$out"
    "$VFU_ROOT/scripts/windows/sign.sh" --verify "$out"
}

win_build_setup() {
    local name="vantelo-firmware-upgrade-$(win_version)-win64"
    win_make_setup "$(win_version)" "$VFU_ROOT/dist/$name" "$VFU_ROOT/dist/$name-setup.exe"
    echo "dist/$name-setup.exe"
}

# A Wine prefix of our own, outside the checkout, made once.
win_wine_env() {
    export WINEPREFIX="$WIN_CACHE/wine-prefix"
    export WINEDEBUG=-all WINEARCH=win64
    local runtime
    runtime=$(dirname "$($WIN_TRIPLE-g++-posix -print-file-name=libstdc++-6.dll)")
    local winpthread
    winpthread=$(dirname "$($WIN_TRIPLE-g++-posix -print-file-name=libwinpthread-1.dll)")
    # The DLLs, and dfu-util for the test that finds the tool on PATH.
    export WINEPATH="Z:${WIN_QT}/bin;Z:${runtime};Z:${winpthread};Z:${WIN_DFU_UTIL_DIR}"
    # Wine passes no QT_ variable to the program; it turns WINEQT_ ones into QT_ ones.
    export WINEQT_PLUGIN_PATH="Z:${WIN_QT}/plugins"
    export WINEQT_FORCE_STDERR_LOGGING=1
    export WINEQT_QPA_FONTDIR="Z:/usr/share/fonts/truetype/dejavu"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot --init >/dev/null 2>&1 || true
        # A crashing program just ends, as on Windows without a debugger: Wine's debugger
        # would write its report into the program's output.
        wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
            /v Debugger /f >/dev/null 2>&1 || true
        wineserver -w
    fi
}

# Wine starts its background processes (services, plugplay, rpcss...) with the first program
# of a session, and they inherit that program's output: a test that happened to be first kept
# ctest waiting for the end of its output until the whole session ended (seen: 128 s for a
# test of 2 s). A session of its own, started with its output elsewhere, holds them instead.
win_start_wine_session() {
    wineserver -p </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

win_run_tests() {
    win_wine_env
    win_start_wine_session
    local status=0
    (cd "$WIN_BUILD" && ctest --output-on-failure -j "$WIN_JOBS") || status=$?
    wineserver -k >/dev/null 2>&1 || true
    return $status
}

# The setup in a Wine prefix of its own, made afresh: what a new computer has.
win_run_setup_tests() {
    local name="vantelo-firmware-upgrade-$(win_version)-win64"
    bash "$VFU_ROOT/tests/package/windows_setup_test.sh" "$VFU_ROOT/dist/$name-setup.exe" \
        "$VFU_ROOT/dist/$name"
}
