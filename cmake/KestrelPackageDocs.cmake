# The documentation each package carries in share/doc/<package>/: the copyright (written from
# LICENSE in Debian's machine-readable form) and the changelog (packaging/changelog, compressed
# as Debian wants it) for every package, README.md and docs/*.md for the runtime. On Windows the
# licence itself, as LICENSE.txt. Included by KestrelInstall.cmake.

# The changelog's first entry is the version packaged.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog kestrel2_changelog_head LIMIT_COUNT 1)
if(NOT kestrel2_changelog_head MATCHES "^kestrel2 \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${kestrel2_changelog_head}\", not with "
    "an entry for version ${PROJECT_VERSION}")
endif()

# The copyright years run from the first release's to the latest changelog entry's.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog kestrel2_changelog_trailer REGEX "^ -- "
  LIMIT_COUNT 1)
string(REGEX MATCH " ([0-9][0-9][0-9][0-9]) " kestrel2_latest_year "${kestrel2_changelog_trailer}")
set(kestrel2_copyright_years 2026)
if(CMAKE_MATCH_1 AND NOT CMAKE_MATCH_1 STREQUAL "2026")
  set(kestrel2_copyright_years 2026-${CMAKE_MATCH_1})
endif()

file(GLOB kestrel2_docs ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${kestrel2_docs}
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KESTREL2_PACKAGE_RUNTIME} COMPONENT runtime)

if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE RENAME LICENSE.txt
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KESTREL2_PACKAGE_RUNTIME} COMPONENT runtime)
  return()
endif()

# LICENSE: a title line, the copyright line, then the licence's text.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE kestrel2_license)
string(REGEX MATCH "Copyright ([^\n]*)" kestrel2_holder "${kestrel2_license}")
set(kestrel2_holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^[^\n]*\n\n[^\n]*\n\n" "" kestrel2_license_text "${kestrel2_license}")
string(REGEX REPLACE "\n+$" "" kestrel2_license_text "${kestrel2_license_text}")
string(REPLACE "\n\n" "\n.\n" kestrel2_license_text "${kestrel2_license_text}")
string(REPLACE "\n" "\n " kestrel2_license_text "${kestrel2_license_text}")
set(kestrel2_copyright ${CMAKE_CURRENT_BINARY_DIR}/copyright)
file(WRITE ${kestrel2_copyright}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: kestrel2\n"
  "\n"
  "Files: *\n"
  "Copyright: ${kestrel2_copyright_years} ${kestrel2_holder}\n"
  "License: Expat\n"
  " ${kestrel2_license_text}\n")

set(kestrel2_changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog)
add_custom_command(OUTPUT ${kestrel2_changelog}.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog ${kestrel2_changelog}
  COMMAND gzip -9nf ${kestrel2_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(kestrel2_changelog ALL DEPENDS ${kestrel2_changelog}.gz)

foreach(component IN ITEMS runtime development simulator)
  string(TOUPPER ${component} upper)
  set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KESTREL2_PACKAGE_${upper}})
  install(FILES ${kestrel2_copyright} ${kestrel2_changelog}.gz DESTINATION ${docdir}
    COMPONENT ${component})
endforeach()
