# The cross-built programs under Wine: the tests, the setup's tests and the screenshots.
# Sourced after settings.sh.
# shellcheck shell=bash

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
# The desktop process (explorer /desktop) comes with the first program that needs the desktop
# and lives until the session ends: asking for the desktop's window starts it here, else it
# holds a window test's output (seen: a test of 2 s taking the whole run, 110 s).
win_start_wine_session() {
    wineserver -p </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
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
