# Include check of the module layers: fails when a source file of one module includes a header of a
# module in the same or a higher layer (the link check in cmake/zentor.cmake cannot see includes
# that reach a header without linking its library).
#
#   cmake -DROOT=<source tree> -DMODULES=<module list> -P scripts/check-layers.cmake
#
# The module list is written by the configuration (<build>/zentor_modules.txt); one line per
# module: "<layer number>|<target>|<folder relative to ROOT>|<include prefix>". A file belongs to
# the module with the longest folder that contains it, an include to the module with the longest
# include prefix it starts with; includes of no module (the standard library, Qt, test support,
# a module's private headers) are not checked, nor a test's include of the shared test support.
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT MODULES)
  message(FATAL_ERROR "usage: cmake -DROOT=<dir> -DMODULES=<file> -P check-layers.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
file(STRINGS ${MODULES} _lines)

set(_names "")
foreach(line IN LISTS _lines)
  string(REPLACE "|" ";" f "${line}")
  list(GET f 0 _layer)
  list(GET f 1 _name)
  list(GET f 2 _dir)
  list(GET f 3 _prefix)
  list(APPEND _names ${_name})
  set(_layer_${_name} ${_layer})
  set(_dir_${_name} ${_dir})
  set(_prefix_${_name} ${_prefix})
endforeach()

# The module of a path relative to ROOT, by the longest matching folder.
function(_owner path out)
  set(best "")
  set(bestlen 0)
  foreach(n IN LISTS _names)
    set(d "${_dir_${n}}/")
    string(LENGTH "${d}" len)
    string(FIND "${path}" "${d}" at)
    if(at EQUAL 0 AND len GREATER bestlen)
      set(best ${n})
      set(bestlen ${len})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# The module an include path names, by the longest matching prefix.
function(_included path out)
  set(best "")
  set(bestlen 0)
  foreach(n IN LISTS _names)
    set(p "${_prefix_${n}}")
    string(LENGTH "${p}" len)
    string(FIND "${path}" "${p}" at)
    if(len GREATER 0 AND at EQUAL 0 AND len GREATER bestlen)
      set(best ${n})
      set(bestlen ${len})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(_violations 0)
foreach(n IN LISTS _names)
  file(GLOB_RECURSE _files RELATIVE ${ROOT} ${ROOT}/${_dir_${n}}/*.h ${ROOT}/${_dir_${n}}/*.cpp)
  foreach(f IN LISTS _files)
    _owner(${f} owner)
    if(NOT owner STREQUAL n)
      continue()  # a nested module's file, checked as that module's
    endif()
    # A folder of its own build file is a module of its own even where this build leaves it out
    # (the Qt parts without ZENTOR_GUI): its files are not this module's.
    get_filename_component(_d ${f} DIRECTORY)
    set(_nested FALSE)
    while(NOT _d STREQUAL _dir_${n} AND NOT _d STREQUAL "")
      if(EXISTS ${ROOT}/${_d}/CMakeLists.txt)
        set(_nested TRUE)
        break()
      endif()
      get_filename_component(_d ${_d} DIRECTORY)
    endwhile()
    if(_nested)
      continue()
    endif()
    file(STRINGS ${ROOT}/${f} _incs REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(inc IN LISTS _incs)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" path "${inc}")
      _included(${path} target)
      # A module's tests may use the shared test support whatever its layer: testkit is never
      # linked into the programs, and it sits above the engine only to build on its interfaces.
      if(target MATCHES "^zentor_testkit" AND f MATCHES "/tests/")
        continue()
      endif()
      if(target AND NOT target STREQUAL n AND NOT _layer_${target} LESS _layer_${n})
        message("${f} includes \"${path}\" of ${target} (layer ${_layer_${target}}); "
                "${n} (layer ${_layer_${n}}) may only include modules of lower layers")
        math(EXPR _violations "${_violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_violations GREATER 0)
  message(FATAL_ERROR "${_violations} upward include(s)")
endif()
list(LENGTH _names _count)
message("layer check: ${_count} modules, no upward includes")
