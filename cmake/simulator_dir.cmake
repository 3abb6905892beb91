# Where the program finds the simulator script, fixed at build time as VFU_SIMULATOR_DIR.
# By default that is this source tree's simulator folder, so a build runs in place. With
# VFU_INSTALLED_SIMULATOR (the package build) it is the installed copy under the data folder,
# which cmake/install.cmake fills. Included by dfu/CMakeLists.txt and cmake/install.cmake, each
# in its own directory scope, so it sets its variables again each time.
include(GNUInstallDirs)

option(VFU_INSTALLED_SIMULATOR
    "Run the simulator script from its installed place instead of the source tree" OFF)

# The program's data folder below the install prefix; the simulator keeps its layout there
# (simulator/ beside resources/firmware.bin), since the script finds the image as
# ../resources/firmware.bin from its own folder.
set(VFU_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/vantelo-firmware-upgrade")

if(VFU_INSTALLED_SIMULATOR)
    set(VFU_SIMULATOR_DIR "${CMAKE_INSTALL_FULL_DATADIR}/vantelo-firmware-upgrade/simulator")
else()
    set(VFU_SIMULATOR_DIR "${CMAKE_SOURCE_DIR}/simulator")
endif()
