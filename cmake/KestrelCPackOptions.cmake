# Read by CPack for each generator (CPACK_PROJECT_CONFIG_FILE). The .deb packages strip their
# programs and libraries themselves, moving the debug information into the debug packages; the
# archives, which have none, are stripped.
if(CPACK_GENERATOR MATCHES "DEB")
  set(CPACK_STRIP_FILES OFF)
else()
  set(CPACK_STRIP_FILES ON)
endif()
