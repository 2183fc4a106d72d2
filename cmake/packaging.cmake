# Installation in the standard places (plug-in hosts look in <prefix>/lib/clap and
# <prefix>/lib/vst3; the application finds the module at ../lib/clap from its bin/), and a
# Debian package of the same tree.
include(GNUInstallDirs)
install(TARGETS q729_module LIBRARY DESTINATION lib/clap)
# The bundle holds a copy of the installed (and, for a package, stripped) module.
set(Q729_VST3_INSTALL_DIR lib/vst3/${Q729_NAME}.vst3/Contents/x86_64-linux)
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(MAKE_DIRECTORY \"\${root}/${Q729_VST3_INSTALL_DIR}\")
  message(STATUS \"Installing: \${root}/${Q729_VST3_INSTALL_DIR}/${Q729_NAME}.so\")
  file(COPY_FILE \"\${root}/lib/clap/${Q729_NAME}.clap\" \"\${root}/${Q729_VST3_INSTALL_DIR}/${Q729_NAME}.so\")")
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

set(CPACK_PACKAGE_NAME sorvane-q729)
set(CPACK_PACKAGE_VENDOR "Brenlow")
set(CPACK_PACKAGE_CONTACT "Brenlow <support@brenlow.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sorvane Q729-II bass amp: CLAP/VST3 plug-in and standalone JACK application")
set(CPACK_PACKAGE_DESCRIPTION
    "A model of the 1979 Sorvane Q729-II transistor bass amplifier: preamp circuit, power amp and\n"
    "15-inch speaker. One module serves CLAP and VST3 hosts (Ardour, REAPER, Bitwig, Qtractor);\n"
    "sorvane-q729 runs it as a JACK application for practice, and q729-render re-amps files.")
string(REPLACE "\n" "\n " CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the dependencies are read from the binaries
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "jackd2 | pipewire-jack")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
