# The Windows build's third-party parts: the packages of this machine, Debian's source packages,
# and SQLite, OpenSSL, libpq, Qt (with Svg and Charts), libusb and dfu-util built from them into
# the cache. Sourced after settings.sh and cache.sh.
# shellcheck shell=bash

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
    win_fetch_source qtsvg-opensource-src "$WIN_QTSVG_SOURCE"
    win_fetch_source qtcharts-opensource-src "$WIN_QTCHARTS_SOURCE"
    win_fetch_source libusb-1.0 "$WIN_LIBUSB_SOURCE"
    win_fetch_source dfu-util "$WIN_DFU_UTIL_SOURCE"
    win_fetch_source sqlite3 "$WIN_SQLITE_SOURCE"
    win_fetch_source openssl="$WIN_OPENSSL_DEBIAN_VERSION" "$WIN_OPENSSL_SOURCE"
    win_fetch_source postgresql-15="$WIN_POSTGRESQL_DEBIAN_VERSION" "$WIN_POSTGRESQL_SOURCE"
}

# win_fetch_source <package>[=<version>] <folder>: Debian's source of the package, unpacked into
# the folder. It is unpacked beside the cache and moved in once complete, so a folder that is
# there is whole, even after a run that was stopped while it unpacked.
win_fetch_source() {
    local package=$1 folder=$2
    [ -d "$folder" ] && return 0
    local partial="$WIN_SRC/.partial"
    rm -rf "$partial"
    mkdir -p "$partial"
    (cd "$partial" && apt-get source -qq "$package")
    if [ ! -d "$partial/$(basename "$folder")" ]; then
        echo "build-windows.sh: Debian's ${package%%=*} is not the version the build expects" \
            "any more ($(basename "$folder"))" >&2
        return 1
    fi
    mv "$partial/$(basename "$folder")" "$folder"
    rm -rf "$partial"
}

win_sqlite_stamp() {
    printf '%s\n' "sqlite $WIN_SQLITE_VERSION" "${WIN_SQLITE_CFLAGS[@]}"
}

win_build_sqlite() {
    win_unless_cached "$WIN_SQLITE" "$WIN_SQLITE/lib/libsqlite3.a" "$WIN_SQLITE/vantelo-stamp" \
        win_sqlite_stamp win_make_sqlite
}

# The amalgamation is made on this machine (its generators are built here and run by tclsh:
# SQLite's own cross build takes them for Windows programs), then compiled for Windows. The
# build folder goes once the library and its headers are in place.
win_make_sqlite() {
    local build="$WIN_CACHE/build/sqlite"
    rm -rf "$build" "$WIN_SQLITE"
    mkdir -p "$build" "$WIN_SQLITE/lib" "$WIN_SQLITE/include"
    (cd "$build" && "$WIN_SQLITE_SOURCE/configure" -q --disable-tcl --disable-readline &&
        make -s sqlite3.c &&
        "$WIN_TRIPLE"-gcc "${WIN_SQLITE_CFLAGS[@]}" -c sqlite3.c -o sqlite3.o &&
        "$WIN_TRIPLE"-ar rcs "$WIN_SQLITE/lib/libsqlite3.a" sqlite3.o) >"$build.log" 2>&1 ||
        { tail -30 "$build.log"; return 1; }
    cp "$build/sqlite3.h" "$WIN_SQLITE_SOURCE/src/sqlite3ext.h" "$WIN_SQLITE/include/"
    cp "$WIN_SQLITE_SOURCE/debian/copyright" "$WIN_SQLITE/sqlite-copyright.txt"
    rm -rf "$build"
}

win_openssl_stamp() {
    printf '%s\n' "openssl $WIN_OPENSSL_DEBIAN_VERSION" "${WIN_OPENSSL_CONFIGURE[@]}"
}

win_build_openssl() {
    win_unless_cached "$WIN_OPENSSL" "$WIN_OPENSSL/lib/libcrypto.a" "$WIN_OPENSSL/vantelo-stamp" \
        win_openssl_stamp win_make_openssl
}

# The libraries and their headers only: OpenSSL's programs, engines and manuals are not needed.
win_make_openssl() {
    local build="$WIN_CACHE/build/openssl"
    rm -rf "$build" "$WIN_OPENSSL"
    mkdir -p "$build"
    (cd "$build" &&
        "$WIN_OPENSSL_SOURCE/Configure" "${WIN_OPENSSL_CONFIGURE[@]}" --prefix="$WIN_OPENSSL" &&
        make -s -j "$WIN_JOBS" build_libs && make -s install_dev) >"$build.log" 2>&1 ||
        { tail -30 "$build.log"; return 1; }
    cp "$WIN_OPENSSL_SOURCE/LICENSE.txt" "$WIN_OPENSSL/openssl-LICENSE.txt"
    rm -rf "$build"
}

# libpq carries OpenSSL: OpenSSL made again makes libpq again.
win_libpq_stamp() {
    printf '%s\n' "postgresql $WIN_POSTGRESQL_DEBIAN_VERSION" "${WIN_POSTGRESQL_CONFIGURE[@]}" \
        "$WIN_POSTGRESQL_LIBS" "$(win_openssl_stamp)"
}

win_build_libpq() {
    win_unless_cached "$WIN_LIBPQ" "$WIN_LIBPQ/bin/libpq.dll" "$WIN_LIBPQ/vantelo-stamp" \
        win_libpq_stamp win_make_libpq
}

# libpq alone of PostgreSQL, with the headers that its own include (postgres_ext.h and the
# like): the server, psql and the other programs are not built.
win_make_libpq() {
    local build="$WIN_CACHE/build/postgresql"
    rm -rf "$build" "$WIN_LIBPQ"
    mkdir -p "$build"
    (cd "$build" &&
        LIBS="$WIN_POSTGRESQL_LIBS" "$WIN_POSTGRESQL_SOURCE/configure" \
            "${WIN_POSTGRESQL_CONFIGURE[@]}" --prefix="$WIN_LIBPQ" \
            --with-includes="$WIN_OPENSSL/include" --with-libraries="$WIN_OPENSSL/lib" &&
        make -s -j "$WIN_JOBS" -C src/interfaces/libpq &&
        make -s -C src/interfaces/libpq install && make -s -C src/include install) \
        >"$build.log" 2>&1 || { tail -30 "$build.log"; return 1; }
    cp "$WIN_POSTGRESQL_SOURCE/COPYRIGHT" "$WIN_LIBPQ/postgresql-COPYRIGHT.txt"
    rm -rf "$build"
}

# Qt's configure takes SQLite and libpq, and the drivers carry or link them: either made again
# makes Qt again.
win_qt_stamp() {
    printf '%s\n' "$WIN_QT_VERSION" "${WIN_QT_OPTIONS[@]}" "${WIN_QT_MODULES[@]}" \
        "$(win_sqlite_stamp)" "$(win_libpq_stamp)"
}

# The plugins have a stamp of their own: a plugin added later is built alone.
win_qt_plugins_stamp() {
    printf '%s\n' "$(win_qt_stamp)" "${WIN_QT_PLUGIN_LIBRARIES[@]}" "${WIN_QT_PLUGINS[@]}"
}

# The configured build folder stays in the cache, so that a plugin added later is built alone.
win_build_qt() {
    local source="$WIN_QT_SOURCE"
    local build="$WIN_CACHE/build/qt"
    win_unless_cached "$WIN_QT" "$build/bin/qmake" "$WIN_QT/vantelo-stamp" win_qt_stamp \
        win_build_qt_modules "$source" "$build"
    win_unless_cached "the plugins ${WIN_QT_PLUGINS[*]}" "$WIN_QT" \
        "$WIN_QT/vantelo-plugins-stamp" win_qt_plugins_stamp win_build_qt_plugins "$source" "$build"
}

# win_build_qt_modules <source> <build>: Qt configured afresh, with only its modules built.
win_build_qt_modules() {
    local source=$1 build=$2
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
}

# win_build_qt_plugins <source> <build>: each plugin from its own project file: the plugins'
# top-level project would also configure plugins that need modules left out here. A plugin
# built before is not built again. The SQL drivers' settings (qtsqldrivers-config.pri, where the
# SQLite found is named) come from Qt's configure, in the drivers' build folder, where the
# SQLite driver's project reads them.
win_build_qt_plugins() {
    local source=$1 build=$2 plugin library
    for library in "${WIN_QT_PLUGIN_LIBRARIES[@]}"; do
        make -C "$build/src" -s "sub-$library"
    done
    for plugin in "${WIN_QT_PLUGINS[@]}"; do
        [ -f "$build/src/plugins/$plugin/Makefile" ] ||
            (mkdir -p "$build/src/plugins/$plugin" && cd "$build/src/plugins/$plugin" &&
                "$build/bin/qmake" "$source/src/plugins/$plugin/$(basename "$plugin").pro" >/dev/null)
        make -C "$build/src/plugins/$plugin" -j "$WIN_JOBS" -s install
    done
}

# Qt Svg and Qt Charts against the cached Qt: Qt made again makes them again.
win_qt_extras_stamp() {
    printf '%s\n' "$(win_qt_stamp)" "qtsvg $WIN_QT_VERSION" "qtcharts $WIN_QT_VERSION"
}

win_build_qt_extras() {
    win_unless_cached "$WIN_QT_EXTRAS" "$WIN_QT_EXTRAS/bin/Qt5Charts.dll" \
        "$WIN_QT_EXTRAS/vantelo-stamp" win_qt_extras_stamp win_make_qt_extras
}

# Each module with the cached Qt's qmake, which installs into the cached Qt's own prefix (the
# one built into qmake): the install goes into a staging root instead, and from there into a
# prefix of its own, so that the cached Qt stays as it was made. The build folder goes once the
# prefix is in place.
win_make_qt_extras() {
    local build="$WIN_CACHE/build/qt-extras"
    local stage="$build/stage" prefix source folder
    prefix=$("$WIN_QT/bin/qmake" -query QT_INSTALL_PREFIX)
    rm -rf "$build" "$WIN_QT_EXTRAS"
    mkdir -p "$build/modules"
    win_qt_zlib_module >"$build/modules/qt_lib_zlib_private.pri"
    for source in "$WIN_QTSVG_SOURCE" "$WIN_QTCHARTS_SOURCE"; do
        folder="$build/$(basename "$source")"
        mkdir -p "$folder"
        # The subprojects' qmake runs from make, and takes the modules from there too.
        (cd "$folder" && export QMAKEMODULES="$build/modules" && "$WIN_QT/bin/qmake" "$source" &&
            make -s -j "$WIN_JOBS" && make -s install INSTALL_ROOT="$stage") \
            >"$folder.log" 2>&1 || { tail -30 "$folder.log"; return 1; }
    done
    mv "$stage$prefix" "$WIN_QT_EXTRAS"
    cp "$WIN_QTSVG_SOURCE/LICENSE.LGPL3" "$WIN_QT_EXTRAS/qtsvg-LICENSE.LGPL3.txt"
    cp "$WIN_QTCHARTS_SOURCE/LICENSE.GPL3" "$WIN_QT_EXTRAS/qtcharts-LICENSE.GPL3.txt"
    rm -rf "$build"
}

# Qt Svg reads compressed SVG with the zlib that Qt carries inside Qt5Core.dll, through its
# headers (the internal module QtZlib), which the cached Qt does not install. qmake takes the
# module from this description: the headers as they are in Qt's source, which has them in
# include/QtZlib, forwarding to src/3rdparty/zlib.
win_qt_zlib_module() {
    cat <<EOF
QT.zlib_private.VERSION = $WIN_QT_VERSION
QT.zlib_private.name = QtZlib
QT.zlib_private.module =
QT.zlib_private.libs =
QT.zlib_private.includes = $WIN_QT_SOURCE/include $WIN_QT_SOURCE/include/QtZlib
QT.zlib_private.frameworks =
QT.zlib_private.depends = core
QT.zlib_private.uses =
QT.zlib_private.module_config = v2 internal_module
QT.zlib_private.enabled_features =
QT.zlib_private.disabled_features =
QT_MODULES += zlib
EOF
}

win_dfu_util_stamp() {
    printf '%s\n' "libusb $WIN_LIBUSB_VERSION" "${WIN_LIBUSB_CONFIGURE[@]}" \
        "dfu-util $WIN_DFU_UTIL_VERSION" "${WIN_DFU_UTIL_CONFIGURE[@]}" "$WIN_DFU_UTIL_LDFLAGS"
}

win_build_dfu_util() {
    win_unless_cached "$WIN_DFU_UTIL" "$WIN_DFU_UTIL" "$WIN_DFU_UTIL_DIR/vantelo-stamp" \
        win_dfu_util_stamp win_make_dfu_util
}

# libusb, then dfu-util against it, each in a build folder that goes once the tool is made.
win_make_dfu_util() {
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
}
