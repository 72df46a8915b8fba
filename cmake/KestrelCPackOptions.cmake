# Read by CPack for each generator (CPACK_PROJECT_CONFIG_FILE). The .deb packages install under
# /usr and strip their programs and libraries themselves, moving the debug information into the
# debug packages; the archives hold the install tree as it is, stripped.
if(CPACK_GENERATOR MATCHES "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES OFF)
else()
  set(CPACK_STRIP_FILES ON)
endif()
