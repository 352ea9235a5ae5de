# Libraries link downwards only: app/ above the windows, the windows above the engine folders,
# those above core/ and platform/. A cycle among the project's libraries (the targets named
# orvella_*) means two folders each need the other, which the layering forbids, and a static
# link then depends on the order the linker happens to see them in. This check stops the
# configuration when the link graph has a cycle and names one.
#
# Call orvella_check_library_cycles() at the end of the top-level CMakeLists.txt, once every
# target exists. Both a target's own links (LINK_LIBRARIES, PRIVATE ones included) and what it
# passes on (INTERFACE_LINK_LIBRARIES) count; generator expressions ($<LINK_ONLY:...>,
# $<TARGET_OBJECTS:...>) count by the project libraries they name. tests/cmake runs it on small
# projects with and without a cycle.

function(_orvella_targets_under dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _orvella_targets_under("${sub}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(orvella_check_library_cycles)
  _orvella_targets_under("${CMAKE_SOURCE_DIR}" targets)
  set(libraries "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(target MATCHES "^orvella_" AND type MATCHES "LIBRARY$")
      list(APPEND libraries ${target})
    endif()
  endforeach()
  list(SORT libraries)

  # The edges: _orvella_links_<target> holds the project libraries <target> links.
  foreach(library ${libraries})
    string(MAKE_C_IDENTIFIER "${library}" key)
    set(items "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(value ${library} ${property})
      if(value)
        list(APPEND items ${value})
      endif()
    endforeach()
    set(links "")
    foreach(item ${items})
      string(REGEX MATCHALL "[A-Za-z0-9_.+-]+" names "${item}")
      foreach(name ${names})
        # A target naming itself (generator expressions that read its own properties) is no link.
        if(name IN_LIST libraries AND NOT name STREQUAL library AND NOT name IN_LIST links)
          list(APPEND links ${name})
        endif()
      endforeach()
    endforeach()
    list(SORT links)
    set(_orvella_links_${key} ${links})
  endforeach()

  # Peel off libraries that link nothing left; whatever cannot be peeled lies on or above a cycle.
  set(left ${libraries})
  set(peeled TRUE)
  while(peeled AND left)
    set(peeled FALSE)
    set(still "")
    foreach(library ${left})
      string(MAKE_C_IDENTIFIER "${library}" key)
      set(blocked FALSE)
      foreach(link ${_orvella_links_${key}})
        if(link IN_LIST left)
          set(blocked TRUE)
          break()
        endif()
      endforeach()
      if(blocked)
        list(APPEND still ${library})
      else()
        set(peeled TRUE)
      endif()
    endforeach()
    set(left ${still})
  endwhile()
  if(NOT left)
    return()
  endif()

  # Every library left links another one left: walk those links until one comes back.
  list(GET left 0 at)
  set(path "")
  while(NOT at IN_LIST path)
    list(APPEND path ${at})
    string(MAKE_C_IDENTIFIER "${at}" key)
    foreach(link ${_orvella_links_${key}})
      if(link IN_LIST left)
        set(at ${link})
        break()
      endif()
    endforeach()
  endwhile()
  list(FIND path ${at} start)
  list(SUBLIST path ${start} -1 cycle)
  list(APPEND cycle ${at})
  list(JOIN cycle " -> " text)
  message(FATAL_ERROR "The project's libraries link in a cycle (libraries link downwards only): ${text}")
endfunction()
