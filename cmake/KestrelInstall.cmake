# What `cmake --install` puts where (GNUInstallDirs), and the packages CPack makes of it.
#
#   bin/                           kestrel2, kestrel2-dtcsim (Linux)
#   include/kestrel2/              the public C headers
#   <libdir>/kestrel2/             the driver's module directory: the driver, the adapter that it
#                                  loads by name from its own folder, and the sample files
#                                  (firmware image, interface module, FPGA images)
#   <libdir>/                      the driver's import library (Windows)
#   <libdir>/cmake/kestrel2/       the CMake package (find_package(kestrel2), target kestrel2::ecom)
#   <libdir>/pkgconfig/kestrel2.pc the pkg-config file
#   share/man/man1/                kestrel2(1), kestrel2-dtcsim(1) (Linux)
#   share/bash-completion/completions/kestrel2 (Linux)
#   share/doc/<package>/           README.md and docs/*.md, the copyright and the changelog
#
# <libdir> is lib/<multiarch> on a system with a library architecture (Debian's
# lib/x86_64-linux-gnu), whatever the prefix, else lib: the pkg-config file must lie in an
# architecture's own folder, and the driver's private folder then lies outside the linker's
# default folders.
#
# Three components, which the .deb packages follow: runtime (driver, adapter, sample files, tool),
# development (headers, CMake package, pkg-config file, import library) and simulator.
#
# Sample files: a part of the build that generates files to lie beside the installed driver names
# them with
#   set_property(GLOBAL APPEND PROPERTY KESTREL2_SAMPLE_FILES <file>...)
# (or appends to the variable KESTREL2_SAMPLE_FILES in this scope); they are installed into the
# module directory. Runtime libraries that the build puts beside the driver for its programs and
# libraries to run (a compiler's runtime DLLs on Windows) are named the same way in
# KESTREL2_RUNTIME_LIBRARIES: they are installed into the module directory and into bin/.
if(NOT WIN32 AND CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH
    "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KESTREL2_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/kestrel2)
set(KESTREL2_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/kestrel2)
set(KESTREL2_PACKAGE_RUNTIME kestrel2)
set(KESTREL2_PACKAGE_DEVELOPMENT kestrel2-dev)
set(KESTREL2_PACKAGE_SIMULATOR kestrel2-dtcsim)

# The driver as the CMake package's kestrel2::ecom: on Windows the DLL is a runtime file and its
# import library an archive.
set_property(TARGET kestrel2_ecom PROPERTY EXPORT_NAME ecom)
install(TARGETS kestrel2_ecom EXPORT kestrel2Targets
  LIBRARY DESTINATION ${KESTREL2_INSTALL_MODULEDIR} COMPONENT runtime
  RUNTIME DESTINATION ${KESTREL2_INSTALL_MODULEDIR} COMPONENT runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS kestrel_io
  LIBRARY DESTINATION ${KESTREL2_INSTALL_MODULEDIR} COMPONENT runtime
  RUNTIME DESTINATION ${KESTREL2_INSTALL_MODULEDIR} COMPONENT runtime)
install(TARGETS kestrel2 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
if(TARGET kestrel2-dtcsim)
  install(TARGETS kestrel2-dtcsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT simulator)
endif()
# The tool links the layers statically and loads the adapter by name: its run path names the
# module directory (Windows has no run path: the tool adds the folder to its library search).
file(RELATIVE_PATH kestrel2_bin_to_modules
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${KESTREL2_INSTALL_MODULEDIR})
set_property(TARGET kestrel2 PROPERTY INSTALL_RPATH "$ORIGIN/${kestrel2_bin_to_modules}")
# Its bring-up reads the sample files from there too, when they do not lie beside it.
target_compile_definitions(kestrel2 PRIVATE
  KESTREL2_INSTALLED_MODULE_DIR="${kestrel2_bin_to_modules}")

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/kestrel2
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development FILES_MATCHING PATTERN "*.h")

# Manual pages and completion, written at build time from the programs' help (tools/manual).
if(KESTREL2_MANUAL_DIR)
  install(FILES ${KESTREL2_MANUAL_DIR}/kestrel2.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
  install(FILES ${KESTREL2_MANUAL_DIR}/kestrel2.bash RENAME kestrel2
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions COMPONENT runtime)
  if(TARGET kestrel2-dtcsim)
    install(FILES ${KESTREL2_MANUAL_DIR}/kestrel2-dtcsim.1.gz
      DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT simulator)
  endif()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/KestrelPackageDocs.cmake)

# Read once the whole tree is configured, whichever folder names the files.
function(kestrel2_install_listed_files)
  get_property(samples GLOBAL PROPERTY KESTREL2_SAMPLE_FILES)
  list(APPEND samples ${KESTREL2_SAMPLE_FILES})
  if(samples)
    install(FILES ${samples} DESTINATION ${KESTREL2_INSTALL_MODULEDIR} COMPONENT runtime)
  endif()
  get_property(runtimes GLOBAL PROPERTY KESTREL2_RUNTIME_LIBRARIES)
  list(APPEND runtimes ${KESTREL2_RUNTIME_LIBRARIES})
  if(runtimes)
    install(FILES ${runtimes} DESTINATION ${KESTREL2_INSTALL_MODULEDIR} COMPONENT runtime)
    install(FILES ${runtimes} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kestrel2_install_listed_files)

# The CMake package: the generated targets file (kestrel2::ecom with its import library on
# Windows, its soname elsewhere) and the module directory.
install(EXPORT kestrel2Targets NAMESPACE kestrel2:: DESTINATION ${KESTREL2_INSTALL_CMAKEDIR}
  COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kestrel2Config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/kestrel2Config.cmake
  INSTALL_DESTINATION ${KESTREL2_INSTALL_CMAKEDIR}
  PATH_VARS KESTREL2_INSTALL_MODULEDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/kestrel2ConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kestrel2Config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/kestrel2ConfigVersion.cmake
  DESTINATION ${KESTREL2_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config: on Windows the import library; elsewhere the driver named whole (it has no "lib"
# prefix) and found through a run path to its folder.
file(RELATIVE_PATH KESTREL2_PC_TO_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
if(WIN32)
  set(KESTREL2_PC_LIBS "-L\${libdir} -lkestrel2_ecom")
else()
  set(KESTREL2_PC_LIBS "-L\${moduledir} -l:kestrel2_ecom.so -Wl,-rpath,\${moduledir}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/kestrel2.pc.in ${CMAKE_CURRENT_BINARY_DIR}/kestrel2.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kestrel2.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

include(${CMAKE_CURRENT_LIST_DIR}/KestrelPackages.cmake)
