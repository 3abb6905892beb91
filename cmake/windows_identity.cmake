# Each Windows .exe's identity: version information (from the project's version), the icon of
# the Linux package and a manifest, compiled in as a Windows resource. Included by the top-level
# CMakeLists.txt on Windows, after the programs' targets exist.

# ImageMagick, as Debian installs it. One icon for every program, made once.
find_program(VFU_CONVERT convert PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(vfu_windows_identity_dir ${CMAKE_BINARY_DIR}/windows)
set(VFU_WINDOWS_ICON ${vfu_windows_identity_dir}/vantelo-firmware-upgrade.ico)
set(vfu_png_icon ${CMAKE_SOURCE_DIR}/packaging/com.vantelo.FirmwareUpgrade.png)
add_custom_command(OUTPUT ${VFU_WINDOWS_ICON}
    COMMAND ${VFU_CONVERT} ${vfu_png_icon} -define icon:auto-resize=256,48,32,16
        ${VFU_WINDOWS_ICON}
    DEPENDS ${vfu_png_icon}
    COMMENT "Making the Windows icon"
    VERBATIM)
add_custom_target(vfu_windows_icon DEPENDS ${VFU_WINDOWS_ICON})

# vfu_windows_identity(<target> <description>): the target's .exe carries the version
# information, with the description that Explorer shows for the file and its own file name, the
# icon and the manifest.
function(vfu_windows_identity target description)
    set(VFU_EXE_NAME ${target})
    set(VFU_EXE_DESCRIPTION ${description})
    set(rc ${vfu_windows_identity_dir}/${target}.rc)
    set(manifest ${vfu_windows_identity_dir}/${target}.manifest)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/vantelo-firmware-upgrade.rc.in ${rc} @ONLY)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/vantelo-firmware-upgrade.manifest.in
        ${manifest} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    # The resource compiler reads both files, which the build does not see in the .rc itself.
    set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES
        OBJECT_DEPENDS "${VFU_WINDOWS_ICON};${manifest}")
    add_dependencies(${target} vfu_windows_icon)
endfunction()
