# The Debian package: `cpack -G DEB` in a build folder. Library dependencies
# are computed from the binaries by dpkg-shlibdeps; the rest are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tacklet)
set(CPACK_PACKAGE_VENDOR Brindlex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Pin any part of the screen above your windows")
set(CPACK_PACKAGE_CONTACT "Brindlex <support@tacklet.app>" CACHE STRING "Maintainer named in the package")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TACKLET_SITE_URL})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Press Ctrl+Shift+2, drag a rectangle over any screen, and the pixels are\n\
copied to the clipboard as PNG and pinned above every window, exactly where\n\
they were taken. Pinned captures can be moved, resized, faded, copied again\n\
and saved; every capture is kept in a library that a synced folder can share\n\
between computers.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its X11 platform plugin at run time, and Tacklet loads
# libcanberra, OpenSSL's crypto library and libpipewire when first needed, so
# no library dependency names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libcanberra0, libssl3, libpipewire-0.3-0")
# The shutter sound comes from the freedesktop sound theme; links open
# through xdg-open; Qt reads WebP (and other formats beyond PNG and JPEG) for
# `tacklet --pin` through its image-format plugins.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sound-theme-freedesktop, xdg-utils, qt6-image-formats-plugins")

include(CPack)
