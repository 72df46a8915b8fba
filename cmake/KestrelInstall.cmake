# What `cmake --install` puts where (GNUInstallDirs), and the packages CPack makes of it.
#
#   bin/                           kestrel2, kestrel2-dtcsim
#   include/kestrel2/              the public C headers
#   <libdir>/kestrel2/             the driver's module directory: kestrel2_ecom.so, the adapter
#                                  kestrel_io.so that it loads by name from its own folder, and
#                                  the sample files (firmware image, interface module, FPGA images)
#   <libdir>/cmake/kestrel2/       the CMake package (find_package(kestrel2), target kestrel2::ecom)
#   <libdir>/pkgconfig/kestrel2.pc the pkg-config file
#   share/doc/kestrel2/            README.md and docs/*.md
#
# Sample files: a part of the build that generates files to lie beside the installed driver names
# them with
#   set_property(GLOBAL APPEND PROPERTY KESTREL2_SAMPLE_FILES <file>...)
# (or appends to the variable KESTREL2_SAMPLE_FILES in this scope); they are installed into the
# module directory. Paths may be generated files of the build.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KESTREL2_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/kestrel2)
set(KESTREL2_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/kestrel2)

# On Windows the driver DLL is a runtime file of its target, and the simulator is not built.
install(TARGETS kestrel2_ecom kestrel_io
  LIBRARY DESTINATION ${KESTREL2_INSTALL_MODULEDIR} COMPONENT runtime
  RUNTIME DESTINATION ${KESTREL2_INSTALL_MODULEDIR} COMPONENT runtime)
set(kestrel2_programs kestrel2)
if(TARGET kestrel2-dtcsim)
  list(APPEND kestrel2_programs kestrel2-dtcsim)
endif()
install(TARGETS ${kestrel2_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT runtime)
# The tool links the layers statically and loads the adapter by name: its run path names the
# module directory.
file(RELATIVE_PATH kestrel2_bin_to_modules
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${KESTREL2_INSTALL_MODULEDIR})
set_property(TARGET kestrel2 PROPERTY INSTALL_RPATH "$ORIGIN/${kestrel2_bin_to_modules}")
# Its bring-up reads the sample files from there too, when they do not lie beside it.
target_compile_definitions(kestrel2 PRIVATE
  KESTREL2_INSTALLED_MODULE_DIR="${kestrel2_bin_to_modules}")

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/kestrel2
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development FILES_MATCHING PATTERN "*.h")

file(GLOB kestrel2_docs ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${kestrel2_docs}
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

# Read once the whole tree is configured, whichever folder names the files.
function(kestrel2_install_sample_files)
  get_property(samples GLOBAL PROPERTY KESTREL2_SAMPLE_FILES)
  list(APPEND samples ${KESTREL2_SAMPLE_FILES})
  if(samples)
    install(FILES ${samples} DESTINATION ${KESTREL2_INSTALL_MODULEDIR} COMPONENT runtime)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kestrel2_install_sample_files)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kestrel2Config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/kestrel2Config.cmake
  INSTALL_DESTINATION ${KESTREL2_INSTALL_CMAKEDIR}
  PATH_VARS KESTREL2_INSTALL_MODULEDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/kestrel2ConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kestrel2Config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/kestrel2ConfigVersion.cmake
  DESTINATION ${KESTREL2_INSTALL_CMAKEDIR} COMPONENT development)

file(RELATIVE_PATH KESTREL2_PC_TO_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kestrel2.pc.in ${CMAKE_CURRENT_BINARY_DIR}/kestrel2.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kestrel2.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# CPack: one .deb and one .tar.gz of everything above.
set(CPACK_PACKAGE_NAME kestrel2)
set(CPACK_PACKAGE_VENDOR "KESTREL2 developers")
set(CPACK_PACKAGE_CONTACT "KESTREL2 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "KESTREL2 emulator communications driver, its adapter, tool and DTC simulator")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES OFF)
include(CPack)
