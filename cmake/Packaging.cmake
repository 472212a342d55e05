# `make deb`: one Debian package "flenmark" from `cpack -G DEB` in a build configured with
# CMAKE_INSTALL_PREFIX=/usr. The library dependencies come from the binaries (dpkg-shlibdeps);
# the encoder, which is a program and not a library, is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flenmark)
set(CPACK_PACKAGE_VENDOR "Flenmark developers")
set(CPACK_PACKAGE_CONTACT "Flenmark developers <developers@flenmark.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch converter for video and audio files")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.flenmark.net/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg")
# The window needs Qt's platform plugins to open; the event sounds come from the theme.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins, sound-theme-freedesktop")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "parallel, openssh-client")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Flenmark converts video and audio files one after another, or merges them\n\
into one file, with ready-made output formats for MP4, MKV, WebM, MP3, AAC,\n\
FLAC and more. The window program shows each file's progress; flenmark-cli\n\
runs the same conversions from a terminal or a script. The encoding is done\n\
by the ffmpeg program.")
# Debian wants the copyright and a compressed changelog in /usr/share/doc/<package>.
configure_file(${CMAKE_SOURCE_DIR}/data/debian/changelog.in
  ${CMAKE_BINARY_DIR}/debian/changelog.Debian @ONLY)
find_program(GZIP_EXE gzip)
if(GZIP_EXE)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
    COMMAND ${GZIP_EXE} -9nkf ${CMAKE_BINARY_DIR}/debian/changelog.Debian
    DEPENDS ${CMAKE_SOURCE_DIR}/data/debian/changelog.in
    COMMENT "Compressing the package's changelog")
  add_custom_target(flenmark_deb_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
  install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/flenmark)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/data/debian/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/flenmark)
include(CPack)
