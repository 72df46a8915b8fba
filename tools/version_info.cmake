# Writes the tool's version text (tools/version_info.h) to OUT at every build, rewriting the file
# only when the text changed so that nothing is rebuilt for nothing.
# Inputs: SOURCE_DIR, OUT, VERSION, BUILD_TYPE.
set(commit unknown)
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE head RESULT_VARIABLE failed
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed AND head)
    set(commit ${head})
    execute_process(COMMAND ${GIT_EXECUTABLE} status --porcelain --untracked-files=no
      WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE changes ERROR_QUIET)
    if(changes)
      string(APPEND commit "-modified")
    endif()
  endif()
endif()
if(NOT BUILD_TYPE)
  set(BUILD_TYPE "no build type")
endif()
set(text "// Written by tools/version_info.cmake at every build.
#include \"version_info.h\"

namespace kestrel2_tool {

const char* versionText() { return \"kestrel2 ${VERSION} (commit ${commit}, ${BUILD_TYPE})\"; }

}  // namespace kestrel2_tool
")
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT}.tmp "${text}")
  file(RENAME ${OUT}.tmp ${OUT})
endif()
