# The Windows build's settings: the cross toolchain, Debian's source packages at the versions the
# build was made for and their options, and where sources, builds and results go. Sourced after
# common.sh by scripts/build-windows.sh and by every script that works with what it made.
# shellcheck shell=bash
# shellcheck disable=SC2034 # the settings are for the files that source this one

WIN_TRIPLE=x86_64-w64-mingw32
# Debian's source packages that the build takes, each at the one version it was made for.
WIN_QT_VERSION=5.15.8
WIN_LIBUSB_VERSION=1.0.26
WIN_DFU_UTIL_VERSION=0.11
WIN_SQLITE_VERSION=3.40.1
# OpenSSL and PostgreSQL by their Debian versions too: the mirror keeps the sources of some of a
# package's versions only, and these are ones it has.
WIN_OPENSSL_VERSION=3.0.20
WIN_OPENSSL_DEBIAN_VERSION=3.0.20-1~deb12u2
WIN_POSTGRESQL_VERSION=15.18
WIN_POSTGRESQL_DEBIAN_VERSION=15.18-0+deb12u1
WIN_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/vantelo-win64"
WIN_SRC="$WIN_CACHE/src"
WIN_QT_SOURCE="$WIN_SRC/qtbase-opensource-src-$WIN_QT_VERSION+dfsg"
WIN_LIBUSB_SOURCE="$WIN_SRC/libusb-1.0-$WIN_LIBUSB_VERSION"
WIN_DFU_UTIL_SOURCE="$WIN_SRC/dfu-util-$WIN_DFU_UTIL_VERSION"
WIN_SQLITE_SOURCE="$WIN_SRC/sqlite3-$WIN_SQLITE_VERSION"
WIN_OPENSSL_SOURCE="$WIN_SRC/openssl-$WIN_OPENSSL_VERSION"
WIN_POSTGRESQL_SOURCE="$WIN_SRC/postgresql-15-$WIN_POSTGRESQL_VERSION"
WIN_QT="$WIN_CACHE/qt-$WIN_QT_VERSION"
# Qt Svg and Qt Charts, built against the cached Qt into a prefix of their own (see
# win_build_qt_extras): Qt is not built again for them.
WIN_QTSVG_SOURCE="$WIN_SRC/qtsvg-opensource-src-$WIN_QT_VERSION"
WIN_QTCHARTS_SOURCE="$WIN_SRC/qtcharts-opensource-src-$WIN_QT_VERSION"
WIN_QT_EXTRAS="$WIN_CACHE/qt-extras-$WIN_QT_VERSION"
WIN_DFU_UTIL_DIR="$WIN_CACHE/dfu-util-$WIN_DFU_UTIL_VERSION"
WIN_DFU_UTIL="$WIN_DFU_UTIL_DIR/dfu-util.exe"
# SQLite as a static library with its headers, for Qt's SQLite driver.
WIN_SQLITE="$WIN_CACHE/sqlite-$WIN_SQLITE_VERSION"
# OpenSSL as static libraries with their headers, for libpq.
WIN_OPENSSL="$WIN_CACHE/openssl-$WIN_OPENSSL_VERSION"
# PostgreSQL's client library: libpq.dll (with OpenSSL inside), its import library and headers,
# for Qt's PostgreSQL driver.
WIN_LIBPQ="$WIN_CACHE/libpq-$WIN_POSTGRESQL_VERSION"
WIN_BUILD="$VFU_ROOT/build-win64"
# The tool as the program carries it: signed before it is compiled in.
WIN_SIGNED_DFU_UTIL="$WIN_BUILD/signed/dfu-util.exe"
WIN_JOBS=$(nproc 2>/dev/null || echo 2)
# Signs a file and checks a signature (see the script).
WIN_SIGN="$VFU_ROOT/scripts/windows/sign.sh"
# The programs that the zip and the setup ship, signed.
WIN_PROGRAMS=(vantelo-firmware-upgrade.exe vfu.exe)

WIN_PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
    wine wine64
    cmake make perl python3 pkg-config autoconf automake libtool dpkg-dev
    g++ # qmake and SQLite's source generators run on this machine
    qtbase5-dev postgresql-15 # the tests' PostgreSQL server and its launcher run on this machine
    tcl # tclsh: SQLite's build joins its sources into the one file it compiles
    xvfb xauth xdotool imagemagick zip fonts-dejavu-core
    nsis osslsigncode openssl
    qttools5-dev-tools # lrelease: the translations are compiled on this machine
    qttranslations5-l10n # Qt's own .qm files, carried as they are
)

# Only what the program and its tests need: Core, Gui, Widgets, Sql, Test, the windows and
# offscreen platforms, the windowsvista style and the SQLite and PostgreSQL drivers. Debian's
# source lacks wintab, hence no tablet events, and its own SQLite, hence the one built here.
WIN_QT_OPTIONS=(
    -xplatform win32-g++ -device-option "CROSS_COMPILE=$WIN_TRIPLE-"
    -prefix "$WIN_QT" -release -shared -opensource -confirm-license
    -nomake examples -nomake tests
    -no-opengl -no-dbus -no-icu -no-openssl -no-feature-tabletevent
    -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-pcre -qt-harfbuzz
    -sql-sqlite -system-sqlite "SQLITE_PREFIX=$WIN_SQLITE"
    -sql-psql "PSQL_INCDIR=$WIN_LIBPQ/include" "PSQL_LIBDIR=$WIN_LIBPQ/lib" "PSQL_LIBS=-lpq"
)
WIN_QT_MODULES=(corelib winmain gui widgets sql testlib platformsupport)
WIN_QT_PLUGINS=(platforms/windows platforms/offscreen styles/windowsvista imageformats/jpeg
    sqldrivers/sqlite sqldrivers/psql)
WIN_QT_PLUGIN_LIBRARIES=(3rdparty-libjpeg) # the bundled libraries the plugins link

# libusb is static, so the tool is one file that needs nothing beside it.
# shellcheck disable=SC2206 # WIN_TRIPLE is one word; the options stand as the stamps take them
WIN_LIBUSB_CONFIGURE=(-q --host=$WIN_TRIPLE --enable-static --disable-shared)
# shellcheck disable=SC2206 # WIN_TRIPLE is one word; the options stand as the stamps take them
WIN_DFU_UTIL_CONFIGURE=(-q --host=$WIN_TRIPLE)
WIN_DFU_UTIL_LDFLAGS=-static
# SQLite's one-file source (the amalgamation), compiled into a static library that the driver
# carries. The store writes from several threads; Qt's driver asks for the tables of a result's
# columns, which needs the column metadata; nothing loads extensions.
WIN_SQLITE_CFLAGS=(-O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA
    -DSQLITE_OMIT_LOAD_EXTENSION)
# OpenSSL static, inside libpq.dll: one DLL beside the program for the central store's TLS.
# shellcheck disable=SC2206 # WIN_TRIPLE is one word; the options stand as the stamps take them
WIN_OPENSSL_CONFIGURE=(mingw64 --cross-compile-prefix=$WIN_TRIPLE- no-shared no-tests --libdir=lib)
# libpq alone: no line editing, compression or ICU, which only the server and psql use.
# Configure finds the static libcrypto only with the Windows libraries that it needs.
# shellcheck disable=SC2206 # WIN_TRIPLE is one word; the options stand as the stamps take them
WIN_POSTGRESQL_CONFIGURE=(-q --host=$WIN_TRIPLE --with-ssl=openssl
    --without-readline --without-zlib --without-icu)
WIN_POSTGRESQL_LIBS="-lcrypt32 -lws2_32 -luser32 -ladvapi32"

# The program's version, as the project declares it.
win_version() {
    sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' "$VFU_ROOT/CMakeLists.txt"
}

# What is handed out, in dist/: the portable folder, its zip and the setup, named by version.
WIN_DIST="$VFU_ROOT/dist"
WIN_DIST_NAME="vantelo-firmware-upgrade-$(win_version)-win64"
WIN_PORTABLE="$WIN_DIST/$WIN_DIST_NAME"
WIN_ZIP="$WIN_PORTABLE.zip"
WIN_SETUP="$WIN_PORTABLE-setup.exe"
