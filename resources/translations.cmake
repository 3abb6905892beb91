# The program's translations: translations/vfu_<language>.ts, compiled by lrelease into .qm
# files that the resource collection "translations" carries, with Qt's own for each language.
# The .qm files are the same on every platform, so the Windows cross-build uses this machine's
# lrelease as well (its own Qt has no Linguist tools).
set(vfu_languages de fr)

find_program(VFU_LRELEASE lrelease HINTS /usr/lib/qt5/bin)
find_program(VFU_LUPDATE lupdate HINTS /usr/lib/qt5/bin)
if(NOT VFU_LRELEASE OR NOT VFU_LUPDATE)
    message(FATAL_ERROR "lrelease or lupdate was not found. Install Debian's package: "
        "sudo apt-get install qttools5-dev-tools")
endif()

set(vfu_qm_dir ${CMAKE_CURRENT_BINARY_DIR}/translations)
set(vfu_ts_files "")
set(vfu_qm_files "")
foreach(language ${vfu_languages})
    set(ts ${CMAKE_SOURCE_DIR}/translations/vfu_${language}.ts)
    set(qm ${vfu_qm_dir}/vfu_${language}.qm)
    add_custom_command(OUTPUT ${qm}
        COMMAND ${VFU_LRELEASE} -silent ${ts} -qm ${qm}
        DEPENDS ${ts}
        COMMENT "Compiling the ${language} translation"
        VERBATIM)
    list(APPEND vfu_ts_files ${ts})
    string(APPEND vfu_qm_files "    <file>vfu_${language}.qm</file>\n")
endforeach()

# Qt's own translations for the same languages: the texts of its dialogs and standard buttons
# (the log window's file dialog, the message boxes), ":/translations/qtbase_<language>.qm".
# Debian's qttranslations5-l10n is made for this Qt 5.15; the Windows build carries the same
# files, as its Qt is built from the same version and the .qm format is the same everywhere
# (so they are looked for on this machine, not among the cross build's libraries).
foreach(language ${vfu_languages})
    find_file(VFU_QTBASE_QM_${language} qtbase_${language}.qm
        PATHS /usr/share/qt5/translations
        NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT VFU_QTBASE_QM_${language})
        message(FATAL_ERROR "Qt's own ${language} translation (qtbase_${language}.qm) was not "
            "found in /usr/share/qt5/translations. Install Debian's package: "
            "sudo apt-get install qttranslations5-l10n")
    endif()
    string(APPEND vfu_qm_files
        "    <file alias=\"qtbase_${language}.qm\">${VFU_QTBASE_QM_${language}}</file>\n")
endforeach()
configure_file(translations.qrc.in ${vfu_qm_dir}/translations.qrc @ONLY)
# Not AUTORCC: the .qm files do not exist before the build.
qt5_add_resources(vfu_translation_sources ${vfu_qm_dir}/translations.qrc)

# Brings the .ts files up to date with the texts of the sources: run by hand after a text
# changed (cmake --build build --target update_translations), then translate in Linguist.
add_custom_target(update_translations
    COMMAND ${VFU_LUPDATE} -silent -I . -locations none -no-obsolete base app ui log report -ts ${vfu_ts_files}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    VERBATIM)
