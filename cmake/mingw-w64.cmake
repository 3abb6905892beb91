# Cross-building the Windows program on Debian with the posix-threads mingw-w64 compilers
# (scripts/build-windows.sh passes this file, the cross-built Qt and the Windows dfu-util).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(vfu_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${vfu_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${vfu_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${vfu_mingw}-windres)

# Libraries and headers only from the cross environment and the prefixes given (the Qt);
# programs (moc, rcc, uic are built for this machine) from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${vfu_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# ctest runs the cross-built tests through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
