# kestrel2_add_subsystem_folders(): adds every subfolder of the calling folder that holds a
# CMakeLists.txt, each of which builds the targets of one subsystem (bench/, fuzz/).
function(kestrel2_add_subsystem_folders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
