# What the Windows build hands out: the portable folder, its zip and the setup, all signed.
# Sourced after settings.sh.
# shellcheck shell=bash

# win_sign_and_verify <file>: signs the file in place and checks the signature, as every file
# that is handed out.
win_sign_and_verify() {
    "$WIN_SIGN" "$1"
    "$WIN_SIGN" --verify "$1"
}

# The runtime DLLs of the posix-threads mingw compiler, found where the compiler looks.
win_runtime_dlls() {
    local dll
    for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
        "$WIN_TRIPLE"-g++-posix -print-file-name="$dll"
    done
}

win_collect_dist() {
    local folder="$WIN_PORTABLE"
    rm -rf "$folder" "$WIN_ZIP"
    mkdir -p "$folder/platforms" "$folder/styles" "$folder/sqldrivers" "$folder/licences"
    # The window program and vfu, the console program for service benches, side by side.
    local exe
    for exe in "${WIN_PROGRAMS[@]}"; do
        cp "$WIN_BUILD/$exe" "$folder/"
        win_sign_and_verify "$folder/$exe"
    done
    cp "$WIN_QT"/bin/Qt5{Core,Gui,Widgets,Sql}.dll "$folder/"
    cp "$WIN_QT/plugins/platforms/qwindows.dll" "$folder/platforms/"
    cp "$WIN_QT/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/"
    cp "$WIN_QT/plugins/sqldrivers/qsqlite.dll" "$folder/sqldrivers/" # the records; SQLite inside
    # The central store: Qt's PostgreSQL driver and the client library it loads, OpenSSL inside.
    cp "$WIN_QT/plugins/sqldrivers/qsqlpsql.dll" "$folder/sqldrivers/"
    cp "$WIN_LIBPQ/bin/libpq.dll" "$folder/"
    mkdir -p "$folder/imageformats"
    cp "$WIN_QT/plugins/imageformats/qjpeg.dll" "$folder/imageformats/"  # the background picture
    win_collect_qt_extras "$folder"
    local dlls
    mapfile -t dlls < <(win_runtime_dlls)
    cp "${dlls[@]}" "$folder/"
    # Debian ships the runtime DLLs with their debugging symbols (four times their size), and
    # libpq is built with its own.
    "$WIN_TRIPLE"-strip --strip-unneeded "$folder"/lib*.dll
    local qt_source="$WIN_QT_SOURCE"
    cp "$qt_source/LICENSE.LGPL3" "$folder/licences/Qt-LGPL-3.0.txt"
    cp "$qt_source/LICENSE.GPL2" "$folder/licences/Qt-GPL-2.0.txt"
    cp "$WIN_DFU_UTIL_DIR/dfu-util-COPYING.txt" "$folder/licences/dfu-util-GPL-2.0.txt"
    cp "$WIN_DFU_UTIL_DIR/libusb-COPYING.txt" "$folder/licences/libusb-LGPL-2.1.txt"
    cp "$WIN_SQLITE/sqlite-copyright.txt" "$folder/licences/SQLite-public-domain.txt"
    cp "$WIN_LIBPQ/postgresql-COPYRIGHT.txt" "$folder/licences/PostgreSQL-licence.txt"
    cp "$WIN_OPENSSL/openssl-LICENSE.txt" "$folder/licences/OpenSSL-Apache-2.0.txt"
    cp "$VFU_ROOT/resources/fonts-LICENSE.txt" "$folder/licences/fonts-OFL-1.1.txt"
    cp "$VFU_ROOT/packaging/windows/README-licences.txt" "$folder/licences/README.txt"
    (cd "$WIN_DIST" && zip -qr "$WIN_ZIP" "$WIN_DIST_NAME")
    echo "${WIN_ZIP#"$VFU_ROOT/"}"
}

# win_programs_import <dll>: whether one of the programs loads the DLL as it starts (its import
# table names it).
win_programs_import() {
    local exe
    for exe in "${WIN_PROGRAMS[@]}"; do
        "$WIN_TRIPLE"-objdump -p "$WIN_BUILD/$exe" |
            awk -v dll="$1" '$1 == "DLL" && $2 == "Name:" && $3 == dll { found = 1 }
                             END { exit !found }' && return 0
    done
    return 1
}

# win_collect_qt_extras <folder>: Qt Charts and Qt Svg, as far as the programs link them (vfu's
# report draws its charts with them), taken from what was built rather than from a list. With
# Qt Svg come its plugins, by which Qt reads SVG pictures and icons.
win_collect_qt_extras() {
    local folder=$1
    if win_programs_import Qt5Charts.dll; then
        cp "$WIN_QT_EXTRAS/bin/Qt5Charts.dll" "$folder/"
        cp "$WIN_QT_EXTRAS/qtcharts-LICENSE.GPL3.txt" "$folder/licences/Qt-Charts-GPL-3.0.txt"
        # The report draws its charts on Qt's offscreen platform, so that a bench without a
        # desktop session makes its page too.
        cp "$WIN_QT/plugins/platforms/qoffscreen.dll" "$folder/platforms/"
    fi
    if win_programs_import Qt5Svg.dll; then
        cp "$WIN_QT_EXTRAS/bin/Qt5Svg.dll" "$folder/"
        mkdir -p "$folder/imageformats" "$folder/iconengines"
        cp "$WIN_QT_EXTRAS/plugins/imageformats/qsvg.dll" "$folder/imageformats/"
        cp "$WIN_QT_EXTRAS/plugins/iconengines/qsvgicon.dll" "$folder/iconengines/"
    fi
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
    # shellcheck disable=SC2016 # $INSTDIR is the setup's own variable, for NSIS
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

# win_make_setup <version> <folder> <setup.exe>: the signed setup of the folder's files.
win_make_setup() {
    local version=$1 folder out=$3 work
    folder=$(realpath "$2") # the list names the files by their full paths
    work=$(mktemp -d)
    win_setup_file_list "$folder" >"$work/files.nsh"
    win_setup_pictures "$work" || { rm -rf "$work"; return 1; }
    local sign="bash $WIN_SIGN"
    makensis -V2 -INPUTCHARSET UTF8 \
        -DVERSION="$version" -DDIST_DIR="$folder" -DFILE_LIST="$work/files.nsh" \
        -DICON="$WIN_BUILD/windows/vantelo-firmware-upgrade.ico" -DOUT_FILE="$out" \
        -DWELCOME_BITMAP="$work/welcome.bmp" -DHEADER_BITMAP="$work/header.bmp" \
        "-DSIGN=$sign \"%1\"" "$VFU_ROOT/packaging/windows/setup.nsi" ||
        { rm -rf "$work"; return 1; }
    rm -rf "$work"
    win_sign_and_verify "$out"
}

win_build_setup() {
    win_make_setup "$(win_version)" "$WIN_PORTABLE" "$WIN_SETUP"
    echo "${WIN_SETUP#"$VFU_ROOT/"}"
}
