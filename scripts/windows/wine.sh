# The cross-built programs under Wine: the tests, the setup's tests and the screenshots.
# Sourced after settings.sh.
# shellcheck shell=bash

# A Wine prefix of our own, outside the checkout, made once.
win_wine_env() {
    export WINEPREFIX="$WIN_CACHE/wine-prefix"
    export WINEDEBUG=-all WINEARCH=win64
    local runtime
    runtime=$(dirname "$("$WIN_TRIPLE"-g++-posix -print-file-name=libstdc++-6.dll)")
    local winpthread
    winpthread=$(dirname "$("$WIN_TRIPLE"-g++-posix -print-file-name=libwinpthread-1.dll)")
    # The DLLs (libpq's for Qt's PostgreSQL driver), and dfu-util for the test that finds the
    # tool on PATH.
    export WINEPATH="Z:${WIN_QT}/bin;Z:${WIN_QT_EXTRAS}/bin;Z:${runtime};Z:${winpthread};Z:${WIN_LIBPQ}/bin;Z:${WIN_DFU_UTIL_DIR}"
    # Wine passes no QT_ variable to the program; it turns WINEQT_ ones into QT_ ones.
    export WINEQT_PLUGIN_PATH="Z:${WIN_QT}/plugins;Z:${WIN_QT_EXTRAS}/plugins"
    export WINEQT_FORCE_STDERR_LOGGING=1
    export WINEQT_QPA_FONTDIR="Z:/usr/share/fonts/truetype/dejavu"
    # Outside a test, where programs keep their data (see win_data_folder_from_environment);
    # a test names a folder of its own (tests/CMakeLists.txt).
    export XDG_DATA_HOME="Z:$WIN_CACHE/wine-data"
    # No menu entries of the host for what runs here; Wine's menu builder would also take the
    # Windows path above for a folder of this machine.
    export WINEDLLOVERRIDES="winemenubuilder.exe=d"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot --init >/dev/null 2>&1 || true
        # A crashing program just ends, as on Windows without a debugger: Wine's debugger
        # would write its report into the program's output.
        wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
            /v Debugger /f >/dev/null 2>&1 || true
        wineserver -w
    fi
    win_data_folder_from_environment
}

# Qt keeps a program's data in the user's local application data folder, which Windows takes
# from the registry, once for all the user's programs. Named there by XDG_DATA_HOME (which
# Windows expands in each program's own environment), it is a folder of each test's own, as on
# Linux. Set once, also in a prefix made before.
win_data_folder_from_environment() {
    grep -qF '"Local AppData"=str(2):"%XDG_DATA_HOME%"' "$WINEPREFIX/user.reg" && return 0
    wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' \
        /v 'Local AppData' /t REG_EXPAND_SZ /d '%XDG_DATA_HOME%' /f >/dev/null 2>&1
    wineserver -w
}

# Wine starts its background processes (services, plugplay, rpcss...) with the first program
# of a session, and they inherit that program's output: a test that happened to be first kept
# ctest waiting for the end of its output until the whole session ended (seen: 128 s for a
# test of 2 s). A session of its own, started with its output elsewhere, holds them instead.
# The desktop process (explorer /desktop) comes with the first program that needs the desktop,
# holding that program's output, and ends a moment after the last program that uses the
# desktop: asking for the desktop's window starts it here, and a console that waits for a key
# keeps it in use for the whole session (without it, the desktop ended within 5 s and a later
# window test started it again: seen, a test of 3 s held until ctest's limit of 300 s). The
# console's input ends with this shell, so it ends with the session at the latest.
# A server that an earlier run left behind (another shell's session, on the same prefix) has
# its background processes already, started by some other program: it is ended first, so that
# the session below is the one that starts them.
win_start_wine_session() {
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w
    wineserver -p </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    tail -f /dev/null --pid=$$ | wine cmd /c pause >/dev/null 2>&1 &
    wine rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 || true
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
    bash "$VFU_ROOT/tests/package/windows_setup_test.sh" "$WIN_SETUP" "$WIN_PORTABLE"
}
