# `make package`: one Debian package, out/panomix_<version>_<arch>.deb, of everything that
# cmake/Install.cmake installs, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME panomix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Panomix developers")
set(CPACK_PACKAGE_CONTACT "Panomix developers <panomix@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "builds palette cube files from 360-degree photos or cube faces")
set(CPACK_PACKAGE_LICENSE "MIT")
# Lines of at most 80 characters; an empty line separates paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
Panomix turns 360-degree photos (equirectangular JPEG, PNG, TIFF or TGA), or
cube specifiers (INI files that name six face images per cube), into cube
files. It builds one palette of up to 256 colours, cuts every face into 4 x 4
tiles, reduces each tile to its own resolution, converts it into one of
fifteen storage formats and compresses it with LZW where that pays.

This package holds the command line program panomix (build, check, demo,
inspect, extract, faces, render, view, palette) and the desktop dialog and
viewer panomix-gui, with man pages, bash completion, a desktop entry, icons
and a MIME type for .cub files. Panomix is released under the MIT licence.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies come from the binaries' own needs, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
# Only what the install rules name; the source tree is never packaged.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
