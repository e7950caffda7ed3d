# Three Debian packages from one Release build installed under /usr (see .ci/deb-check):
#   tavi-robot-panel  the panel, the virtual robot and comms-ports (component panel)
#   libcomms1         the shared library in the multiarch directory (component runtime)
#   libcomms-dev      headers, the development link, the CMake package and comms.pc (component dev)
set(deb_panel tavi-robot-panel)
set(deb_runtime libcomms1)
set(deb_dev libcomms-dev)
set(deb_version ${PROJECT_VERSION})

foreach(component panel runtime dev)
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${deb_${component}} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavi-robot-panel)
set(CPACK_PACKAGE_VENDOR "Tavi Robot Control Panel developers")
set(CPACK_PACKAGE_CONTACT "Tavi Robot Control Panel developers <developers@tavi-robot.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${deb_version})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL panel runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_PANEL_PACKAGE_NAME ${deb_panel})
set(CPACK_DEBIAN_PANEL_PACKAGE_SECTION electronics)
# Library dependencies come from dpkg-shlibdeps; it finds our own library in the build tree
# and leaves its package to the line below. The window system plugin is loaded at run time.
set(CPACK_DEBIAN_PANEL_PACKAGE_SHLIBDEPS ON)
get_target_property(comms_build_dir comms BINARY_DIR)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${comms_build_dir})
set(CPACK_DEBIAN_PANEL_PACKAGE_DEPENDS "${deb_runtime} (= ${deb_version}), qt6-qpa-plugins")
set(CPACK_DEBIAN_PANEL_PACKAGE_RECOMMENDS "fonts-liberation2 | fonts-dejavu-core")
set(CPACK_DEBIAN_PANEL_DESCRIPTION
    "control panel for the two-wheeled Tavi robot
Drives the Tavi robot over a serial port with the arrow keys. Includes
tavi-robot-sim, a virtual robot on a pseudo-terminal, and comms-ports, which
lists the serial ports with their COM numbers.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${deb_runtime})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# Only the runtime package holds a shared library, so only it gets a shlibs file.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "serial-port library (CComms)
A general-purpose serial-port library: ports are named COM1 to COM255, with
synchronous and background transfers, a receive ring, control lines and
checksums.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${deb_dev})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${deb_runtime} (= ${deb_version})")
set(CPACK_DEBIAN_DEV_DESCRIPTION
    "serial-port library (CComms) - development files
Headers, the CMake package (find_package(comms)) and the pkg-config file
comms.pc for building against the comms serial-port library.")

include(CPack)
