# CPack: on Linux a .deb per component (runtime kestrel2, development kestrel2-dev, simulator
# kestrel2-dtcsim), each with a debug package holding the debug information stripped from its
# programs and libraries, and one .tar.gz of the whole install; on Windows a .zip of the installed
# tree. Included by KestrelInstall.cmake, which names the components.
set(KESTREL2_PACKAGE_MAINTAINER "KESTREL2 host driver authors <kestrel2-maintainers@example.org>"
  CACHE STRING "Maintainer of the packages: a name and a mail address")

set(CPACK_PACKAGE_NAME kestrel2)
set(CPACK_PACKAGE_VENDOR "KESTREL2 host driver authors")
set(CPACK_PACKAGE_CONTACT "${KESTREL2_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()
# Generator settings that differ (the archives strip their files themselves) live there.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/KestrelCPackOptions.cmake)

# The .deb packages install under /usr (KestrelCPackOptions.cmake), one per component; the
# archives hold the whole install.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTREL2_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/KestrelDebugPackages.cmake)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${KESTREL2_PACKAGE_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS ${KESTREL2_PACKAGE_SIMULATOR})
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "communications driver for the KESTREL2 JTAG emulator
The host side of the KESTREL2 JTAG emulator: the driver library kestrel2_ecom,
which a debugger loads to open emulators by name, bring them up (controller
firmware, scan-interface module, FPGA), make remote procedure calls to the
emulator's controller, load relocatable COFF modules onto it, configure and
maintain it, relay its real-time data channel and keep trace logs.

Also included: the kestrel_io transport adapter that reaches the DTC simulator,
the sample firmware, interface module and FPGA images that a bring-up reads,
and the kestrel2 command-line tool to bring an emulator up, read and write its
variables, move files, install firmware, program the FPGA and dump COFF
modules.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${KESTREL2_PACKAGE_DEVELOPMENT})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "development files of the KESTREL2 emulator communications driver
The public C headers of the KESTREL2 host driver's interface (emulator
connections, XDR codecs, the RPC client and service registry, the real-time
data channel), with the CMake package (find_package(kestrel2), target
kestrel2::ecom) and the pkg-config file kestrel2.pc to build programs against
the driver.")

set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME ${KESTREL2_PACKAGE_SIMULATOR})
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_SUGGESTS ${KESTREL2_PACKAGE_RUNTIME})
set(CPACK_COMPONENT_SIMULATOR_DESCRIPTION
  "simulator of the KESTREL2 emulator's controller (DTC)
A program that plays the KESTREL2 emulator's embedded controller, so that the
driver and the kestrel2 tool can be used and tested without the hardware. It
serves the driver's protocols over a loopback socket: device states, target
memory, module start, the configuration service with a staging folder,
restart, firmware install and FPGA programming; it keeps a journal of what it
saw and takes commands that inject faults on a control port.")
include(CPack)
