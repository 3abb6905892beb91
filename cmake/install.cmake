# Installation as a desktop program, and the Debian package made from it with CPack.
#
#   bin/vantelo-firmware-upgrade
#   bin/vfu
#   share/applications/com.vantelo.FirmwareUpgrade.desktop
#   share/icons/hicolor/256x256/apps/com.vantelo.FirmwareUpgrade.png
#   share/metainfo/com.vantelo.FirmwareUpgrade.metainfo.xml
#   share/vantelo-firmware-upgrade/simulator/{dfu-util_simulator.sh,old_firmware.bin}
#   share/vantelo-firmware-upgrade/resources/firmware.bin
#   share/doc/vantelo-firmware-upgrade/{copyright,changelog.gz,fonts-LICENSE.txt}
#   share/doc/vantelo-firmware-upgrade/schema/{vfu-list,vfu-units,vfu-history}.schema.json
#   share/man/man1/{vantelo-firmware-upgrade,vfu}.1.gz
#   share/bash-completion/completions/vfu
#   <udev rules dir>/70-vantelo-z4-dfu.rules
#
# scripts/package.sh makes the package: a release build with VFU_INSTALLED_SIMULATOR and the
# prefix /usr, then cpack.

include(${CMAKE_SOURCE_DIR}/cmake/simulator_dir.cmake)

set(VFU_APP_ID com.vantelo.FirmwareUpgrade)
set(VFU_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

# udev reads rules from /lib/udev/rules.d (on Debian 12, with its merged /usr, the same folder
# as /usr/lib/udev/rules.d); Debian 12's own packages (systemd, dfu-util) install there. So
# under the prefix /usr the rule goes to /lib/udev/rules.d; under any other prefix it goes
# below the prefix, where it waits to be copied by hand. Decided when installing, so that
# "cmake --install --prefix DIR" keeps the rule in DIR. VFU_UDEV_RULES_DIR fixes the folder.
set(VFU_UDEV_RULE ${VFU_PACKAGING_DIR}/70-vantelo-z4-dfu.rules)

# The window program and the command-line front end for service benches.
install(TARGETS vantelo-firmware-upgrade vfu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${VFU_PACKAGING_DIR}/${VFU_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VFU_PACKAGING_DIR}/${VFU_APP_ID}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${VFU_PACKAGING_DIR}/${VFU_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The simulator and the images it serves: old_firmware.bin for an outdated unit, the carried
# firmware.bin for a unit that is up to date.
install(PROGRAMS ${CMAKE_SOURCE_DIR}/simulator/dfu-util_simulator.sh
    DESTINATION ${VFU_INSTALL_DATADIR}/simulator)
install(FILES ${CMAKE_SOURCE_DIR}/simulator/old_firmware.bin
    DESTINATION ${VFU_INSTALL_DATADIR}/simulator)
install(FILES ${CMAKE_SOURCE_DIR}/resources/firmware.bin
    DESTINATION ${VFU_INSTALL_DATADIR}/resources)

set(VFU_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vantelo-firmware-upgrade)

# The program carries the fonts; their licence goes with them.
install(FILES ${CMAKE_SOURCE_DIR}/resources/fonts-LICENSE.txt DESTINATION ${VFU_DOC_DIR})

# What a Debian package must carry: the copyright of every part, machine-readable (it names
# the dfu-util and the fonts that the programs carry, and the Qt and libusb they use), and
# the changelog.
install(FILES ${VFU_PACKAGING_DIR}/debian/copyright DESTINATION ${VFU_DOC_DIR})

# Manual pages and the changelog go gzipped with -9n, as Debian wants them: the most
# compression, and no file name or time in the header, so that the same text gives the same
# bytes in every build. Made while configuring: configure_file has CMake configure again when
# a source changes, so the .gz files follow every edit. The pages name the project version in
# their footer as they stand in the tree, so that they read right there too;
# man_page_version_test (tests/package) holds them to PROJECT_VERSION.
find_program(VFU_GZIP gzip)
if(NOT VFU_GZIP)
    message(FATAL_ERROR "gzip was not found; it packs the manual pages and the changelog.")
endif()
# vfu_gzipped(SOURCE NAME MODE RESULT): SOURCE copied to NAME in the build tree (MODE @ONLY
# fills in the version, COPYONLY does not) and gzipped; RESULT is the path of NAME.gz.
function(vfu_gzipped source name mode result)
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/packaging/${name})
    configure_file(${source} ${copy} ${mode})
    execute_process(COMMAND ${VFU_GZIP} -9n -c ${copy} OUTPUT_FILE ${copy}.gz
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "gzip ${copy} failed: ${status}")
    endif()
    set(${result} ${copy}.gz PARENT_SCOPE)
endfunction()

vfu_gzipped(${VFU_PACKAGING_DIR}/debian/changelog changelog COPYONLY vfu_changelog_gz)
install(FILES ${vfu_changelog_gz} DESTINATION ${VFU_DOC_DIR})
# A changelog whose latest entry names another version than the package's would tell the
# user of the wrong release, so installing (and with it cpack) stops. Not at configure time:
# that would stop every build and test over a missing changelog entry.
file(STRINGS ${VFU_PACKAGING_DIR}/debian/changelog vfu_changelog_top LIMIT_COUNT 1)
string(REGEX MATCH "^[^ ]+ \\(([^)]*)\\)" vfu_changelog_match "${vfu_changelog_top}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    install(CODE "message(FATAL_ERROR \"packaging/debian/changelog: its latest entry is for \
version '${CMAKE_MATCH_1}', the project is ${PROJECT_VERSION}. Add an entry for ${PROJECT_VERSION}.\")")
endif()

foreach(page vantelo-firmware-upgrade vfu)
    vfu_gzipped(${VFU_PACKAGING_DIR}/man/${page}.1 ${page}.1 COPYONLY page_gz)
    install(FILES ${page_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# vfu completes its commands and options in bash; bash-completion loads the script from here
# the first time vfu is completed.
install(FILES ${VFU_PACKAGING_DIR}/completion/vfu
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The JSON Schemas of vfu's --json documents, for the scripts that read them (vfu(1) points
# here).
install(FILES ${CMAKE_SOURCE_DIR}/docs/schema/vfu-list.schema.json
    ${CMAKE_SOURCE_DIR}/docs/schema/vfu-units.schema.json
    ${CMAKE_SOURCE_DIR}/docs/schema/vfu-history.schema.json
    DESTINATION ${VFU_DOC_DIR}/schema)

if(DEFINED VFU_UDEV_RULES_DIR)
    install(FILES ${VFU_UDEV_RULE} DESTINATION ${VFU_UDEV_RULES_DIR})
else()
    install(CODE "
        if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
            set(vfu_udev_rules_dir /lib/udev/rules.d)
        else()
            set(vfu_udev_rules_dir \"\${CMAKE_INSTALL_PREFIX}/lib/udev/rules.d\")
        endif()
        file(INSTALL DESTINATION \"\${vfu_udev_rules_dir}\" TYPE FILE FILES \"${VFU_UDEV_RULE}\")
    ")
endif()

# ---------------------------------------------------------------- Debian package

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantelo-firmware-upgrade)
set(CPACK_PACKAGE_VENDOR Vantelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vantelo <support@vantelo.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware upgrade tool for the Vantelo Z4 Glint flash unit")
set(CPACK_PACKAGE_DESCRIPTION
"The Vantelo Firmware Upgrade Tool brings a Z4 Glint flash unit up to the
current firmware over USB. It carries the firmware, recognises the unit in
its DfuSe bootloader, writes the firmware, reads the whole flash back and
compares it with the carried image.

The package includes a udev rule that lets the user at the seat open the
unit's bootloader (USB 0483:df11) without root, and a simulator mode (-s)
for trying the tool without a unit.")
# The packaged program looks for its simulator where this prefix puts it.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the Qt 5 libraries the program links. The program runs a copy of
# dfu-util that it carries; dfu-util brings the libusb that copy needs. Qt loads its SQLite
# driver, which keeps the records, as a plugin: no library links it, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "dfu-util, libqt5sql5-sqlite")
# Its PostgreSQL driver only sends the records to a line's central server, which a single
# station goes without.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt5sql5-psql")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
