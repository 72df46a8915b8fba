# Header-only packages of the build machine (CLI11, nlohmann-json) for a cross build. Their own
# package files would add the machine's whole /usr/include to the cross compiler's search path,
# whose C library headers must never mix with the target's: instead each package's folder is
# linked alone into a folder of the build, and a small package file names that folder.
set(KESTREL2_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
set(KESTREL2_HOST_PACKAGES ${CMAKE_BINARY_DIR}/host-packages)

# kestrel2_host_header_package(<package> <target> <header folder> <file inside it>)
function(kestrel2_host_header_package package target folder probe)
  find_path(${package}_HOST_INCLUDE ${folder}/${probe} PATHS /usr/include /usr/local/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ${package}_HOST_INCLUDE)
    message(FATAL_ERROR "${package}: ${folder}/${probe} not found on the build machine")
  endif()
  file(MAKE_DIRECTORY ${KESTREL2_HOST_HEADERS} ${KESTREL2_HOST_PACKAGES}/${package})
  if(NOT EXISTS ${KESTREL2_HOST_HEADERS}/${folder})
    file(CREATE_LINK ${${package}_HOST_INCLUDE}/${folder} ${KESTREL2_HOST_HEADERS}/${folder} SYMBOLIC)
  endif()
  file(WRITE ${KESTREL2_HOST_PACKAGES}/${package}/${package}Config.cmake
    "if(NOT TARGET ${target})\n"
    "  add_library(${target} INTERFACE IMPORTED)\n"
    "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${KESTREL2_HOST_HEADERS}\")\n"
    "endif()\n")
  set(${package}_DIR ${KESTREL2_HOST_PACKAGES}/${package} CACHE PATH "" FORCE)
endfunction()

kestrel2_host_header_package(CLI11 CLI11::CLI11 CLI CLI.hpp)
kestrel2_host_header_package(nlohmann_json nlohmann_json::nlohmann_json nlohmann json.hpp)
