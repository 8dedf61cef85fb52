# Installation: the two programs, the PDF drawing module, their manual pages,
# the sample text, the README and the licence. The Debian package (debian/)
# installs the same through debhelper's CMake build system.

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

add_custom_target(man_pages_compressed ALL DEPENDS ${TQ_MAN_PAGES_GZ})
install(FILES ${TQ_MAN_PAGES_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/sample.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/talequarry)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package (debian/rules) names the package that holds libpaper
# among its dependencies, since the shlibs scan cannot see a library that is
# opened by its soname; this is where it reads the name.
file(WRITE ${PROJECT_BINARY_DIR}/paper-package "${TQ_PAPER_PACKAGE}\n")
