# Installation: the two programs, their manual pages, the sample text, the
# README and the licence; `cpack -G DEB` from the build makes a Debian package
# of it (scripts/package.sh builds one with Debian's settings and checks it).

install(TARGETS talequarry talequarry-data RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS talequarry-pdf LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/talequarry)

# The manual pages name installed paths, so they are configured like
# install_paths.h and installed compressed, as Debian does.
set(TQ_MAN_PAGES talequarry.1 talequarry-data.1)
set(TQ_MAN_PAGES_GZ)
foreach(page ${TQ_MAN_PAGES})
  configure_file(man/${page} ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.gz
    COMMAND gzip -9 -n -f -k ${PROJECT_BINARY_DIR}/man/${page}
    DEPENDS ${PROJECT_BINARY_DIR}/man/${page}
    COMMENT "Compressing manual page ${page}")
  list(APPEND TQ_MAN_PAGES_GZ ${PROJECT_BINARY_DIR}/man/${page}.gz)
endforeach()

# Debian's documentation files: the licence in the machine-readable
# copyright format, and the package's changelog.
set(TQ_PACKAGE_MAINTAINER "Bible TaleQuarry developers <developers@talequarry.example.org>"
  CACHE STRING "Maintainer of the Debian package, as Name <address>")
set(TQ_DEB_RELEASE 1)
set(TQ_DEB_VERSION "${PROJECT_VERSION}-${TQ_DEB_RELEASE}")
file(READ LICENSE TQ_LICENSE_TEXT)
string(STRIP "${TQ_LICENSE_TEXT}" TQ_LICENSE_TEXT)
string(REGEX REPLACE "\n\n" "\n.\n" TQ_LICENSE_TEXT "${TQ_LICENSE_TEXT}")
string(REPLACE "\n" "\n " TQ_LICENSE_TEXT " ${TQ_LICENSE_TEXT}")
configure_file(cmake/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
configure_file(cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
  COMMAND gzip -9 -n -f -k ${PROJECT_BINARY_DIR}/debian/changelog.Debian
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.Debian
  COMMENT "Compressing changelog.Debian")

add_custom_target(docs_compressed ALL
  DEPENDS ${TQ_MAN_PAGES_GZ} ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
install(FILES ${TQ_MAN_PAGES_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The one lintian warning that does not apply: the package is not uploaded
# to the Debian archive, so its first changelog entry has no bug to close.
install(FILES cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME talequarry)
install(FILES data/sample.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/talequarry)
install(FILES README.md ${PROJECT_BINARY_DIR}/debian/copyright
              ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME talequarry)
set(CPACK_PACKAGE_VENDOR "Bible TaleQuarry developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reference of myths about the Bible and the facts that answer them")
# The extended description, in lines short enough for the control file.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "A single-user reference program for an 80x25 text screen. It keeps one"
  "enciphered data file of myths about the Bible and the facts that answer"
  "them, shows each record's text page by page under the headings MYTH and"
  "FACT, edits it in a full-screen form and prints the whole file as a paged"
  "listing. It runs in terminal emulators, in tmux, over SSH and on the Linux"
  "console."
  ""
  "The package holds the program talequarry, the data tool talequarry-data"
  "(load, dump and check a data set) and a sample myth source to load.")
set(CPACK_PACKAGE_CONTACT "${TQ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TQ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TQ_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The font the PDF listing is drawn in is read at run time, not linked;
# libpaper is opened when a paper is first looked up.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, ${TQ_PAPER_PACKAGE}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The package installs what this build was configured for: the paths that
# the programs and manual pages name are those of CMAKE_INSTALL_PREFIX.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
include(CPack)
