# Where `cmake --install` puts Kelvane, under CMAKE_INSTALL_PREFIX (/usr/local by default, /usr
# for the Debian package, ~/.local for one user): the plug-in bundles where Linux hosts look for
# them, the standalone application as `kelvane` with its desktop entry, icons and AppStream
# metainfo, `kelvane-render` with its manual page, and the documentation. A user install without
# root can send the plug-ins to ~/.vst3 and ~/.lv2 by setting the two folders below.

include (GNUInstallDirs)

set (KELVANE_VST3_INSTALL_DIR "lib/vst3" CACHE STRING "Folder of the VST3 bundle (relative to the prefix, or absolute)")
set (KELVANE_LV2_INSTALL_DIR "lib/lv2" CACHE STRING "Folder of the LV2 bundle (relative to the prefix, or absolute)")

set (KELVANE_APP_ID "com.oskvaraudio.Kelvane")
set (KELVANE_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/kelvane")
set (KELVANE_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/resources/packaging")
set (KELVANE_MAN_DIR "${CMAKE_CURRENT_BINARY_DIR}/man")

# The plug-in bundles, as the build leaves them (JUCE keeps their paths as generator expressions).
install (DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Kelvane_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
         DESTINATION "${KELVANE_VST3_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
install (DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Kelvane_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
         DESTINATION "${KELVANE_LV2_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)

# The standalone application under a command's name, and the renderer.
install (PROGRAMS "$<TARGET_FILE:Kelvane_Standalone>" DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME kelvane)
install (TARGETS kelvane-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# `cmake --install --strip` and the package strip what install (TARGETS) installs; the bundles and
# the renamed application are copied as files, so they are stripped here.
install (CODE "
    if (CMAKE_INSTALL_DO_STRIP)
        foreach (binary
                 \"${KELVANE_VST3_INSTALL_DIR}/Kelvane.vst3/Contents/x86_64-linux/Kelvane.so\"
                 \"${KELVANE_LV2_INSTALL_DIR}/Kelvane.lv2/libKelvane.so\"
                 \"${CMAKE_INSTALL_BINDIR}/kelvane\")
            if (NOT IS_ABSOLUTE \"\${binary}\")
                set (binary \"\${CMAKE_INSTALL_PREFIX}/\${binary}\")
            endif ()
            execute_process (COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
                                     --remove-section=.note \"\$ENV{DESTDIR}\${binary}\")
        endforeach ()
    endif ()")

# The desktop entry (it starts `kelvane` from the path, which for a user install is ~/.local/bin,
# on the path from the next login on), its icon in every size drawn, and the metainfo that
# software centres read.
install (FILES "${PROJECT_SOURCE_DIR}/resources/desktop/${KELVANE_APP_ID}.desktop"
         DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/applications")

configure_file ("${PROJECT_SOURCE_DIR}/resources/desktop/${KELVANE_APP_ID}.metainfo.xml"
                "${CMAKE_CURRENT_BINARY_DIR}/desktop/${KELVANE_APP_ID}.metainfo.xml" @ONLY)
install (FILES "${CMAKE_CURRENT_BINARY_DIR}/desktop/${KELVANE_APP_ID}.metainfo.xml"
         DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/metainfo")

foreach (size IN LISTS KELVANE_ICON_SIZES)
    install (FILES "${KELVANE_ARTWORK_DIR}/kelvane-${size}.png"
             DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps"
             RENAME "${KELVANE_APP_ID}.png")
endforeach ()

# The manual pages. kelvane-render's is made from its own --help by help2man, with the examples
# added, so that the two cannot drift apart; both are compressed, as man reads them.
find_program (KELVANE_HELP2MAN help2man)
find_program (KELVANE_GZIP gzip REQUIRED)

if (NOT KELVANE_HELP2MAN)
    message (FATAL_ERROR "help2man is needed for kelvane-render's manual page (Debian package help2man)")
endif ()

configure_file ("${KELVANE_PACKAGING_DIR}/kelvane.1" "${KELVANE_MAN_DIR}/kelvane.1" @ONLY)

add_custom_command (
    OUTPUT "${KELVANE_MAN_DIR}/kelvane-render.1.gz" "${KELVANE_MAN_DIR}/kelvane.1.gz"
    COMMAND "${KELVANE_HELP2MAN}" --no-info --section 1 --source "Oskvar Audio"
            --include "${KELVANE_PACKAGING_DIR}/kelvane-render.h2m"
            --output "${KELVANE_MAN_DIR}/kelvane-render.1" "$<TARGET_FILE:kelvane-render>"
    COMMAND "${KELVANE_GZIP}" -9nf "${KELVANE_MAN_DIR}/kelvane-render.1"
    COMMAND "${KELVANE_GZIP}" -9nkf "${KELVANE_MAN_DIR}/kelvane.1"
    DEPENDS kelvane-render "${KELVANE_PACKAGING_DIR}/kelvane-render.h2m" "${KELVANE_MAN_DIR}/kelvane.1"
    COMMENT "Writing the manual pages"
    VERBATIM)
add_custom_target (kelvane_manual_pages ALL DEPENDS "${KELVANE_MAN_DIR}/kelvane-render.1.gz" "${KELVANE_MAN_DIR}/kelvane.1.gz")

install (FILES "${KELVANE_MAN_DIR}/kelvane-render.1.gz" "${KELVANE_MAN_DIR}/kelvane.1.gz"
         DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# The documentation: the manual with its picture, the licences, Debian's copyright file and
# changelog (compressed, as Debian keeps them).
configure_file ("${KELVANE_PACKAGING_DIR}/changelog" "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog" @ONLY)
add_custom_command (
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz"
    COMMAND "${KELVANE_GZIP}" -9nkf "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog"
    DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog"
    VERBATIM)
add_custom_target (kelvane_changelog ALL DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz")

install (FILES "${PROJECT_SOURCE_DIR}/docs/manual.md" "${PROJECT_SOURCE_DIR}/LICENSE"
               "${KELVANE_PACKAGING_DIR}/copyright" "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz"
         DESTINATION "${KELVANE_DOC_DIR}")
install (FILES "${PROJECT_SOURCE_DIR}/docs/images/editor.png" DESTINATION "${KELVANE_DOC_DIR}/images")
install (FILES "${PROJECT_SOURCE_DIR}/resources/fonts/LICENSE.md" DESTINATION "${KELVANE_DOC_DIR}"
         RENAME source-sans-pro-LICENSE.md)
