# Includes name headers by their bare file name ("Config.h", never "core/Config.h"), and every
# folder's include directory is public; two headers with one file name would make an include
# pick whichever folder comes first on the search path. This check stops the configuration
# when two headers of the tree share a file name.
#
# Used two ways:
#   include(cmake/UniqueHeaderNames.cmake) then orvella_check_unique_header_names(<root> [<excluded dir>...])
#   cmake -DROOT=<dir> -P cmake/UniqueHeaderNames.cmake     (tests/cmake runs it on small trees)
# Folders whose name starts with "." or "build" directly under the root are skipped (build
# trees, the dependency cache, git), and so is every folder given as excluded (absolute paths).

function(orvella_check_unique_header_names root)
  file(GLOB_RECURSE headers LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*.h" "${root}/*.hpp")
  list(FILTER headers EXCLUDE REGEX "^(\\.|build)[^/]*/")
  foreach(excluded ${ARGN})
    file(RELATIVE_PATH excluded "${root}" "${excluded}")
    if(NOT excluded MATCHES "^\\.\\.")
      string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" excluded "${excluded}")
      list(FILTER headers EXCLUDE REGEX "^${excluded}/")
    endif()
  endforeach()
  set(duplicates "")
  foreach(header ${headers})
    get_filename_component(name "${header}" NAME)
    string(MAKE_C_IDENTIFIER "${name}" key)
    if(DEFINED _orvella_header_${key})
      string(APPEND duplicates "\n  ${name}: ${_orvella_header_${key}} and ${header}")
    else()
      set(_orvella_header_${key} "${header}")
    endif()
  endforeach()
  if(duplicates)
    message(FATAL_ERROR "Headers share the same file name (includes are bare names; rename one):${duplicates}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND NOT CMAKE_PARENT_LIST_FILE)
  if(NOT ROOT)
    message(FATAL_ERROR "usage: cmake -DROOT=<dir> -P UniqueHeaderNames.cmake")
  endif()
  orvella_check_unique_header_names("${ROOT}")
  message(STATUS "Header file names are unique under ${ROOT}")
endif()
