# A CPack post-build script (CPACK_POST_BUILD_SCRIPTS): mends the debug packages (*.ddeb) that
# CPack's debuginfo support writes. CMake 3.25 lists their files in DEBIAN/md5sums under the
# absolute paths of its staging folder, so no checksum can be verified after installation, and
# gives them no share/doc folder. Each debug package is unpacked, its md5sums rewritten with the
# paths inside the package, share/doc/<name>-dbgsym made a link to the doc folder of the package
# it belongs to (and depends on, by exact version), and packed again under the same name.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.ddeb$")
    continue()
  endif()
  set(work "${package}.mend")
  file(REMOVE_RECURSE "${work}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${work}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb could not unpack ${package}")
  endif()
  file(STRINGS "${work}/DEBIAN/control" name REGEX "^Package: ")
  string(REGEX REPLACE "^Package: " "" name "${name}")
  string(REGEX REPLACE "-dbgsym$" "" owner "${name}")

  file(STRINGS "${work}/DEBIAN/md5sums" sums)
  set(mended "")
  foreach(line IN LISTS sums)
    string(REGEX REPLACE "^([0-9a-f]+)  .*-dbgsym/(usr/.*)$" "\\1  \\2" line "${line}")
    string(APPEND mended "${line}\n")
  endforeach()
  file(WRITE "${work}/DEBIAN/md5sums" "${mended}")

  file(MAKE_DIRECTORY "${work}/usr/share/doc")
  file(CREATE_LINK "${owner}" "${work}/usr/share/doc/${name}" SYMBOLIC)

  execute_process(COMMAND dpkg-deb --root-owner-group --build "${work}" "${package}"
    OUTPUT_QUIET RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb could not pack ${package} again")
  endif()
  file(REMOVE_RECURSE "${work}")
endforeach()
