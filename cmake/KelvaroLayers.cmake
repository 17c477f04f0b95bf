# Layer rules the build checks, so that docs/architecture.md cannot drift
# from the code unnoticed.
#
# kelvaro_forbid_qt(TARGET...)
#   Fails the configure step when anything a TARGET links, directly or
#   through other targets (LINK_LIBRARIES and INTERFACE_LINK_LIBRARIES,
#   followed recursively), is a Qt target (Qt6::…, Qt::…). The walk runs at
#   the end of the top-level configure, so sources and libraries a later
#   CMakeLists.txt adds to a target are seen too.

# Appends to OUT_VAR the items of a link list, with generator expressions
# that only wrap a name ($<LINK_ONLY:X>, $<BUILD_INTERFACE:X>, …) unwrapped.
function(_kelvaro_link_items out_var)
  set(items "")
  foreach(item IN LISTS ARGN)
    # target_link_libraries from another folder leaves "::@(…)" markers.
    if(item MATCHES "^::@")
      continue()
    endif()
    while(item MATCHES "^\\$<")
      if(item MATCHES "^\\$<(LINK_ONLY|BUILD_INTERFACE|BUILD_LOCAL_INTERFACE):(.*)>$")
        set(item "${CMAKE_MATCH_2}")
      elseif(item MATCHES "^\\$<\\$<[^>]*>:(.*)>$")
        # A condition: counted as linked, since some configuration links it.
        set(item "${CMAKE_MATCH_1}")
      else()
        set(item "")  # $<INSTALL_INTERFACE:…> and the like link nothing here
      endif()
    endwhile()
    if(NOT item STREQUAL "")
      list(APPEND items "${item}")
    endif()
  endforeach()
  set(${out_var} "${items}" PARENT_SCOPE)
endfunction()

# Sets OUT_VAR to the first chain "A -> B -> Qt6::X" from TARGET to a Qt
# target, or to "" when there is none.
function(_kelvaro_qt_chain out_var target)
  set(chain "")
  set(seen "${target}")
  set(queue "${target}")
  # Breadth first; paths_X is the chain by which X was reached.
  set(paths_${target} "${target}")
  while(queue)
    list(POP_FRONT queue current)
    get_target_property(type ${current} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    _kelvaro_link_items(links ${links})
    foreach(next IN LISTS links)
      if(next MATCHES "^Qt[0-9]*::")
        set(chain "${paths_${current}} -> ${next}")
        break()
      endif()
      if(TARGET ${next} AND NOT next IN_LIST seen)
        get_target_property(aliased ${next} ALIASED_TARGET)
        list(APPEND seen ${next})
        set(paths_${next} "${paths_${current}} -> ${next}")
        if(aliased AND aliased MATCHES "^Qt[0-9]*::")
          set(chain "${paths_${next}}")
          break()
        endif()
        list(APPEND queue ${next})
      endif()
    endforeach()
    if(chain)
      break()
    endif()
  endwhile()
  set(${out_var} "${chain}" PARENT_SCOPE)
endfunction()

function(_kelvaro_check_no_qt)
  foreach(target IN LISTS ARGN)
    if(NOT TARGET ${target})
      message(FATAL_ERROR "kelvaro_forbid_qt: no target ${target}")
    endif()
    _kelvaro_qt_chain(chain ${target})
    if(chain)
      message(FATAL_ERROR "${target} must not link Qt, but it does: ${chain}")
    endif()
  endforeach()
endfunction()

function(kelvaro_forbid_qt)
  # A deferred call reads its variables when it runs: the names go in now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _kelvaro_check_no_qt ${ARGN})")
endfunction()
