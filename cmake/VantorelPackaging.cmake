# The Debian package: `scripts/package` (or `cpack -G DEB -B packages` in the build folder)
# writes packages/vantorel_<version>_<arch>.deb. What goes in is whatever `install()` names; this file
# adds the files Debian asks of every package and the control fields.

set(VANTOREL_PACKAGE_MAINTAINER "Vantorel developers <developers@vantorel.invalid>"
  CACHE STRING "Maintainer field of the Debian package (name <address>)")

# Debian's documentation folder: the copyright notice and a changelog, compressed as policy asks
# (gzip -9n, so the same tree gives the same bytes).
string(TIMESTAMP VANTOREL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP VANTOREL_RELEASE_DATE "%Y-%m-%d" UTC)
set(package_dir ${PROJECT_BINARY_DIR}/package)
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/changelog.in ${package_dir}/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${package_dir}/changelog COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/Vantorel.1 ${package_dir}/Vantorel.1 COPYONLY)
execute_process(COMMAND gzip -9nf ${package_dir}/Vantorel.1 COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${package_dir}/Vantorel.1.gz DESTINATION share/man/man1)
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/org.vantorel.Vantorel.metainfo.xml.in
  ${package_dir}/org.vantorel.Vantorel.metainfo.xml @ONLY)
install(FILES ${package_dir}/org.vantorel.Vantorel.metainfo.xml DESTINATION share/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/copyright ${package_dir}/changelog.gz
  DESTINATION share/doc/vantorel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantorel)
set(CPACK_PACKAGE_VENDOR "The Vantorel developers")
set(CPACK_PACKAGE_CONTACT "${VANTOREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen operator console for live shows")
# CPack puts the summary above this and indents each line as the control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vantorel runs beside QLab 5 and gives the technical operator one screen:
colour-coded cue buttons by category with a transport bar, announcements,
a live monitor of the running cues, the computer's output volume and a
small digital mixer, and a PIN-guarded administration screen. Shows are
kept in documents with crash recovery and named layouts.")
# The libraries it links come from dpkg-shlibdeps; the window system's plugin is loaded at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "avahi-daemon, fonts-liberation2, shared-mime-info")
include(CPack)
