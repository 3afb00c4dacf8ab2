# `cpack -G DEB` in the build folder makes kelvane_<version>_amd64.deb from the install rules
# (cmake/Install.cmake) under /usr, with the shared libraries the binaries link turned into
# package dependencies by dpkg-shlibdeps.

set (CPACK_PACKAGE_NAME "kelvane")
set (CPACK_PACKAGE_VENDOR "${KELVANE_COMPANY_NAME}")
set (CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set (CPACK_PACKAGE_CONTACT "Oskvar Audio <support@oskvaraudio.com>")
set (CPACK_PACKAGE_HOMEPAGE_URL "${KELVANE_COMPANY_WEBSITE}")
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo mastering chain as VST3 and LV2 plug-ins and an application")
set (CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set (CPACK_STRIP_FILES ON)

set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_SECTION "sound")
set (CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set (CPACK_DEBIAN_COMPRESSION_TYPE "xz")

# Debian's description: CPack puts the summary first, then this text, indented, with the empty
# line as a paragraph break.
set (CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kelvane runs every sample, in double precision, through a downward expander,
a two-channel equaliser on left/right or mid/side (an IIR mode and a
linear-phase FIR mode), a compressor and a look-ahead brick-wall limiter, with
meters for level, loudness, correlation and gain reduction.

This package holds the VST3 and LV2 plug-ins, the standalone application
(kelvane) and kelvane-render, which masters audio files from the command line
to a loudness target under a true-peak limit.")

include (CPack)
