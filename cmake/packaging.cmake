# Installation in the standard places (plug-in hosts look in <prefix>/lib/clap and
# <prefix>/lib/vst3; the application finds the module at ../lib/clap from its bin/), and a
# Debian package of the same tree.
include(GNUInstallDirs)
install(TARGETS q729_module LIBRARY DESTINATION lib/clap)
# The bundle's module is a relative symbolic link to the CLAP file: one copy on disk, and a host
# that loads both finds one object (the loader follows the link; the VST3 entry names its own file
# through the loader, so it finds the CLAP entry beside it either way).
set(Q729_VST3_INSTALL_DIR lib/vst3/${Q729_NAME}.vst3/Contents/x86_64-linux)
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(MAKE_DIRECTORY \"\${root}/${Q729_VST3_INSTALL_DIR}\")
  message(STATUS \"Installing: \${root}/${Q729_VST3_INSTALL_DIR}/${Q729_NAME}.so\")
  file(REMOVE \"\${root}/${Q729_VST3_INSTALL_DIR}/${Q729_NAME}.so\")
  file(CREATE_LINK \"../../../../clap/${Q729_NAME}.clap\" \"\${root}/${Q729_VST3_INSTALL_DIR}/${Q729_NAME}.so\" SYMBOLIC)")
foreach(program IN ITEMS sorvane-q729 q729-render)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/assets/sorvane-q729.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The icons are the panel photo's volume knob (assets/panel.jpg), cut and scaled once.
foreach(size IN ITEMS 48 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/sorvane-q729-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME sorvane-q729.png)
endforeach()

# Manual pages, the licence and the changelog, compressed the way Debian ships them.
set(Q729_DOC_OUT ${CMAKE_BINARY_DIR}/doc)
set(Q729_MAN_PAGES sorvane-q729.1 q729-render.1)
set(Q729_DOC_FILES ${Q729_DOC_OUT}/changelog.gz)
foreach(page IN LISTS Q729_MAN_PAGES)
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${page}.in ${Q729_DOC_OUT}/${page} @ONLY)  # the version
  add_custom_command(OUTPUT ${Q729_DOC_OUT}/${page}.gz
    COMMAND sh -c "gzip -9n < '${Q729_DOC_OUT}/${page}' > '${Q729_DOC_OUT}/${page}.gz'"
    DEPENDS ${Q729_DOC_OUT}/${page} VERBATIM)
  list(APPEND Q729_DOC_FILES ${Q729_DOC_OUT}/${page}.gz)
  install(FILES ${Q729_DOC_OUT}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The package's maintainer. The project has no mailbox of its own, and the package does not
# make one up: a packager names themself as Debian's tools expect (DEBFULLNAME and DEBEMAIL, as
# dch reads them, or -DQ729_PACKAGE_MAINTAINER); otherwise the author of the checked-out commit
# of the project's history stands for its maintainers.
if(NOT Q729_PACKAGE_MAINTAINER)
  if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
    set(who "$ENV{DEBFULLNAME}")
    if(who STREQUAL "")
      set(who "brenlow")
    endif()
    set(Q729_PACKAGE_MAINTAINER "${who} <$ENV{DEBEMAIL}>")
  else()
    find_package(Git QUIET)
    if(GIT_FOUND)
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} log -1 "--format=%an <%ae>"
                      OUTPUT_VARIABLE author OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(author MATCHES "^[^<]+ <[^>]+@[^>]+>$")
      set(Q729_PACKAGE_MAINTAINER "${author}")
    else()
      message(WARNING "Name the package's maintainer: set DEBFULLNAME and DEBEMAIL, or -DQ729_PACKAGE_MAINTAINER")
      set(Q729_PACKAGE_MAINTAINER "brenlow <$ENV{USER}@localhost>")
    endif()
  endif()
  set(Q729_PACKAGE_MAINTAINER "${Q729_PACKAGE_MAINTAINER}" CACHE STRING "The package's Maintainer field: Name <address>")
endif()

add_custom_command(OUTPUT ${Q729_DOC_OUT}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${Q729_DOC_OUT}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=${Q729_DOC_OUT}/changelog.gz
          -DPACKAGE=sorvane-q729 "-DMAINTAINER=${Q729_PACKAGE_MAINTAINER}" -P ${CMAKE_SOURCE_DIR}/cmake/debian_changelog.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/cmake/debian_changelog.cmake VERBATIM)
add_custom_target(q729_docs ALL DEPENDS ${Q729_DOC_FILES})
set(Q729_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/sorvane-q729)
install(FILES ${Q729_DOC_OUT}/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${Q729_DOC_DIR})

set(CPACK_PACKAGE_NAME sorvane-q729)
set(CPACK_PACKAGE_VENDOR "brenlow")  # as hosts show the plug-in's vendor
set(CPACK_PACKAGE_CONTACT "${Q729_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# CPack puts the synopsis first and indents the long description's lines (one text, lines
# under 80 columns, so no ";" of a CMake list and no second synopsis).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bass amplifier model as CLAP/VST3 plug-in and JACK application")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A model of the 1979 Sorvane Q729-II transistor bass amplifier: its preamp
circuit, power amp and 15-inch speaker. One module serves CLAP and VST3 hosts
(Ardour, REAPER, Bitwig Studio, Qtractor); sorvane-q729 runs it as a JACK
application for practice, and q729-render re-amps audio files.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the dependencies are read from the binaries
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "jackd2 | pipewire-jack")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# A plug-in and programs, no library for others to link: no shlibs file and no maintainer
# scripts. CPack writes ldconfig scripts for any shared object under /usr/lib unless the
# package brings its own postinst and postrm; naming ones that do not exist leaves none.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_BINARY_DIR}/no-maintainer-scripts/postinst;${CMAKE_BINARY_DIR}/no-maintainer-scripts/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)
