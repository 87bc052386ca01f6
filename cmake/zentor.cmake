# Shared build settings, the guard that keeps the core free of Qt, and the layer check.

option(ZENTOR_WERROR "Treat compiler warnings as errors (CI builds)" OFF)
set(ZENTOR_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(ZENTOR_WERROR)
  list(APPEND ZENTOR_WARNINGS -Werror)
endif()
# Tests, benchmarks and fuzz harnesses may drop a Status: a test's set-up call that fails shows in
# the assertions after it, a benchmark measures, and a fuzz input is meant to fail. Program code
# gets no such pass.
set(ZENTOR_TEST_WARNINGS ${ZENTOR_WARNINGS} -Wno-unused-result)
# Test code is half of what a full build compiles, and nearly all of that time goes into the
# assertion macros' templates: optimising them took two fifths of a test file's compile time and
# saved nothing a test waits for, since the loops that matter run in the code under test, which
# keeps the build type's flags. Line tables still place a failure or a sanitizer report on its
# line. Benchmarks are not test code here: they measure with the real flags.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(ZENTOR_TEST_CODEGEN -O0 -g1)
else()
  set(ZENTOR_TEST_CODEGEN "")
endif()
# Parsing googletest's headers was a third of compiling a test file, and the GUI tests parse Qt
# Widgets besides: each build makes one precompiled header of each and every test reuses it. A
# precompiled header serves only code compiled with the same options, and the tests that reach Qt
# must be position-independent, so all test code is (-fPIC; on Windows all code is anyway).
option(ZENTOR_TEST_PCH "Precompiled googletest and Qt Widgets headers for the tests" ON)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT WIN32)
  set(ZENTOR_TEST_PIC -fPIC)
else()
  set(ZENTOR_TEST_PIC "")
endif()
function(_zentor_use_test_pch target gui)
  if(NOT ZENTOR_TEST_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  if(gui)
    set(_pch zentor_gui_test_pch)
  else()
    set(_pch zentor_test_pch)
  endif()
  if(NOT TARGET ${_pch})
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/${_pch}.cpp CONTENT "// The precompiled header's own translation unit.\n")
    add_library(${_pch} STATIC ${CMAKE_BINARY_DIR}/${_pch}.cpp)
    target_compile_options(${_pch} PRIVATE ${ZENTOR_TEST_WARNINGS} ${ZENTOR_TEST_CODEGEN} ${ZENTOR_TEST_PIC})
    target_link_libraries(${_pch} PRIVATE GTest::gtest)
    if(gui)
      target_link_libraries(${_pch} PRIVATE Qt6::Widgets)
      target_precompile_headers(${_pch} PRIVATE <gtest/gtest.h> <QtWidgets>)
    else()
      target_precompile_headers(${_pch} PRIVATE <gtest/gtest.h>)
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${_pch})
endfunction()

if(ZENTOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# GNU ld spent most of the time of linking a test program; lld links the same objects in a quarter
# of it, and a build links some two hundred programs. The cross build keeps its toolchain's linker.
option(ZENTOR_USE_LLD "Link with lld where it is installed" ON)
if(ZENTOR_USE_LLD AND NOT CMAKE_CROSSCOMPILING AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  find_program(ZENTOR_LLD_PROGRAM ld.lld)
  if(ZENTOR_LLD_PROGRAM)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

set_property(GLOBAL PROPERTY ZENTOR_CORE_TARGETS "")
set_property(GLOBAL PROPERTY ZENTOR_LAYERED_TARGETS "")

# The layers, bottom to top (docs/architecture.md draws them). A module may link and include only
# modules of layers further down; modules of one layer know nothing of each other.
set(ZENTOR_LAYER_ORDER
  base          # platform/base: Status, values, formatting, text helpers, message service
  engine        # platform/dbf
  services      # platform/os, platform/report: operating system services, report core
  platform-qt   # platform/toolkit, platform/report/qt: the Qt building blocks
  data          # data: the program's tables
  logic         # logic: business rules
  exports       # exports: files for other programs
  app           # app: start-up and maintenance of a company, without windows
  ui-frame      # ui/shell: main window and the bases of the data windows
  ui-windows    # ui/*: the windows
  program)      # app/start, cli: the two programs

# zentor_platform_sources(<var>): drops from the list in <var> the sources of the other platform.
# What reaches the operating system differently on Windows lives in a pair of files, <name>_posix.cpp
# and <name>_windows.cpp, behind one header; shared code has no platform switches.
function(zentor_platform_sources var)
  if(WIN32)
    list(FILTER ${var} EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER ${var} EXCLUDE REGEX "_windows\\.cpp$")
  endif()
  set(${var} ${${var}} PARENT_SCOPE)
endfunction()

# zentor_library(NAME <target> LAYER <layer> [CORE] SOURCES ... DEPS ...)
# CORE marks a target that must build without Qt (engine, data, logic, exports, app); the check at
# the end of the configuration fails when one of them links Qt or includes a Qt header. The target
# name must follow from the folder (platform/report/qt -> zentor_report_qt, ui/shell ->
# zentor_ui_shell), and its headers live in include/<folder without platform/>/.
function(zentor_library)
  cmake_parse_arguments(Z "CORE" "NAME;LAYER" "SOURCES;DEPS" ${ARGN})
  zentor_platform_sources(Z_SOURCES)
  add_library(${Z_NAME} STATIC ${Z_SOURCES})
  zentor_layer(${Z_NAME} ${Z_LAYER})
  target_include_directories(${Z_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_options(${Z_NAME} PRIVATE ${ZENTOR_WARNINGS})
  if(Z_DEPS)
    target_link_libraries(${Z_NAME} PUBLIC ${Z_DEPS})
  endif()
  if(Z_CORE)
    set_property(GLOBAL APPEND PROPERTY ZENTOR_CORE_TARGETS ${Z_NAME})
  endif()
endfunction()

# Tests find the source tree, the fixtures and the build tree by compiled-in paths. Under Wine the
# build machine's root is drive Z:, so a cross build for Windows names them from there.
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(ZENTOR_HOST_ROOT "Z:")
else()
  set(ZENTOR_HOST_ROOT "")
endif()

# Every test of a cross build for Windows carries the label wine, which is how it runs (the
# toolchain's emulator) and how scripts/test.sh picks the Windows run out.
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(ZENTOR_PLATFORM_LABELS wine)
else()
  set(ZENTOR_PLATFORM_LABELS "")
endif()

# zentor_test(NAME <exe> SOURCES ... DEPS ... [LABELS ...] [TIMEOUT s])
function(zentor_test)
  cmake_parse_arguments(Z "" "NAME;TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${Z_NAME} ${Z_SOURCES})
  target_compile_options(${Z_NAME} PRIVATE ${ZENTOR_TEST_WARNINGS} ${ZENTOR_TEST_CODEGEN} ${ZENTOR_TEST_PIC})
  if("gui" IN_LIST Z_LABELS)
    _zentor_use_test_pch(${Z_NAME} ON)
  else()
    _zentor_use_test_pch(${Z_NAME} OFF)
  endif()
  target_link_libraries(${Z_NAME} PRIVATE ${Z_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${Z_NAME} PRIVATE
    ZENTOR_FIXTURES_DIR="${ZENTOR_HOST_ROOT}${ZENTOR_FIXTURES_DIR}"
    ZENTOR_SOURCE_DIR="${ZENTOR_HOST_ROOT}${CMAKE_SOURCE_DIR}"
    ZENTOR_BINARY_DIR="${ZENTOR_HOST_ROOT}${CMAKE_BINARY_DIR}")
  include(GoogleTest)
  if(NOT Z_TIMEOUT)
    set(Z_TIMEOUT 300)
  endif()
  if(ZENTOR_PLATFORM_LABELS OR NOT "gui" IN_LIST Z_LABELS)
    # Under Wine every program start costs most of a second, and under the sanitizers each case's
    # own process spent more on starting and on its scratch company than on the case (the sanitizer
    # run took 284 s case by case, about 245 s of it without its one volume case, and 157 s program
    # by program): a Qt-free test is its whole program, and its cases are not listed at build time.
    # A failure still names its case in the program's output. The GUI tests stay one process per
    # case, so no window or dialog a case leaves behind reaches the next.
    add_test(NAME ${Z_NAME} COMMAND ${Z_NAME})
    set_tests_properties(${Z_NAME} PROPERTIES TIMEOUT ${Z_TIMEOUT} LABELS "${Z_LABELS};${ZENTOR_PLATFORM_LABELS}")
    return()
  endif()
  gtest_discover_tests(${Z_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${Z_TIMEOUT} LABELS "${Z_LABELS}")
endfunction()

# Test fixtures are part of the repository, so a fresh clone tests against the same files.
# A plain variable (not a cache entry): an old build directory must not keep pointing elsewhere.
set(ZENTOR_FIXTURES_DIR ${CMAKE_SOURCE_DIR}/tests/fixtures)

function(_zentor_collect_links target out visited)
  set(result "")
  if(NOT TARGET ${target})
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  get_target_property(_aliased ${target} ALIASED_TARGET)
  if(_aliased)
    set(target ${_aliased})
  endif()
  get_target_property(_type ${target} TYPE)
  set(_libs "")
  if(NOT _type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(_l ${target} LINK_LIBRARIES)
    if(_l)
      list(APPEND _libs ${_l})
    endif()
  endif()
  get_target_property(_il ${target} INTERFACE_LINK_LIBRARIES)
  if(_il)
    list(APPEND _libs ${_il})
  endif()
  foreach(lib IN LISTS _libs)
    list(APPEND result ${lib})
    if(TARGET ${lib} AND NOT lib IN_LIST visited)
      list(APPEND visited ${lib})
      _zentor_collect_links(${lib} sub "${visited}")
      list(APPEND result ${sub})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# zentor_layer(<target> <layer>): enters a module's target into the layer check. The module is
# the calling folder; its include prefix and target name follow from the folder's path.
function(zentor_layer target layer)
  list(FIND ZENTOR_LAYER_ORDER "${layer}" _index)
  if(_index LESS 0)
    message(FATAL_ERROR "${target}: unknown layer '${layer}' (one of: ${ZENTOR_LAYER_ORDER})")
  endif()
  file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "^platform/" "" _module ${_folder})
  string(REPLACE "/" "_" _expected "zentor_${_module}")
  if(NOT target STREQUAL _expected)
    message(FATAL_ERROR "The target of ${_folder} must be called ${_expected}, not ${target}")
  endif()
  set_target_properties(${target} PROPERTIES ZENTOR_LAYER ${_index} ZENTOR_LAYER_NAME ${layer})
  set_property(GLOBAL APPEND PROPERTY ZENTOR_LAYERED_TARGETS ${target})
  set_property(GLOBAL APPEND PROPERTY ZENTOR_MODULE_LINES "${_index}|${target}|${_folder}|${_module}/")
endfunction()

# Fails the configuration when a module links a module of its own or a higher layer, and writes
# the module list that the include check (scripts/check-layers.cmake, run as a test) reads.
function(zentor_check_layers)
  get_property(_targets GLOBAL PROPERTY ZENTOR_LAYERED_TARGETS)
  foreach(t IN LISTS _targets)
    get_target_property(_mine ${t} ZENTOR_LAYER)
    get_target_property(_mine_name ${t} ZENTOR_LAYER_NAME)
    set(_libs "")
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(_l ${t} ${prop})
      if(_l)
        list(APPEND _libs ${_l})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES _libs)
    foreach(l IN LISTS _libs)
      if(TARGET ${l} AND l IN_LIST _targets)
        get_target_property(_theirs ${l} ZENTOR_LAYER)
        get_target_property(_theirs_name ${l} ZENTOR_LAYER_NAME)
        if(NOT _theirs LESS _mine)
          message(FATAL_ERROR "${t} (layer ${_mine_name}) must not link ${l} (layer ${_theirs_name}): "
                              "a module links only modules of lower layers")
        endif()
      endif()
    endforeach()
  endforeach()
  get_property(_lines GLOBAL PROPERTY ZENTOR_MODULE_LINES)
  list(JOIN _lines "\n" _text)
  file(WRITE ${CMAKE_BINARY_DIR}/zentor_modules.txt "${_text}\n")
endfunction()

# Fails the configuration when a core target links Qt or one of its sources includes a Qt header.
function(zentor_check_core_targets_free_of_qt)
  get_property(_core GLOBAL PROPERTY ZENTOR_CORE_TARGETS)
  foreach(t IN LISTS _core)
    _zentor_collect_links(${t} _links "")
    foreach(l IN LISTS _links)
      if(l MATCHES "^Qt[0-9]*::" OR l MATCHES "Qt[0-9]*(Core|Gui|Widgets)")
        message(FATAL_ERROR "Core target ${t} must not link Qt (found ${l})")
      endif()
    endforeach()
    get_target_property(_srcdir ${t} SOURCE_DIR)
    file(GLOB_RECURSE _files ${_srcdir}/include/*.h ${_srcdir}/src/*.h ${_srcdir}/src/*.cpp)
    foreach(f IN LISTS _files)
      file(STRINGS ${f} _hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]Q[A-Za-z]")
      if(_hits)
        message(FATAL_ERROR "Core target ${t} must not include Qt headers: ${f}")
      endif()
    endforeach()
  endforeach()
endfunction()

# One test executable per tests/<name>_test.cpp of the calling folder, named <prefix>_<name>,
# linked with the folder's tests/support/*.cpp (as <prefix>_test_support; of a <name>_posix.cpp and
# <name>_windows.cpp pair there only the target system's one) and DEPS.
# POSIX_ONLY names tests (<name>, without prefix) that are left out of a Windows build; the caller
# says why beside the list.
function(zentor_tests_in_folder)
  cmake_parse_arguments(Z "" "PREFIX;TIMEOUT" "DEPS;LABELS;POSIX_ONLY" ${ARGN})
  set(_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  file(GLOB _support CONFIGURE_DEPENDS ${_dir}/support/*.cpp)
  zentor_platform_sources(_support)
  set(_deps ${Z_DEPS})
  if(_support)
    add_library(${Z_PREFIX}_test_support STATIC ${_support})
    target_include_directories(${Z_PREFIX}_test_support PUBLIC ${_dir} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${Z_PREFIX}_test_support PUBLIC ${Z_DEPS} GTest::gtest)
    target_compile_options(${Z_PREFIX}_test_support PRIVATE ${ZENTOR_TEST_WARNINGS} ${ZENTOR_TEST_CODEGEN}
                                                           ${ZENTOR_TEST_PIC})
    if("gui" IN_LIST Z_LABELS)
      _zentor_use_test_pch(${Z_PREFIX}_test_support ON)
    else()
      _zentor_use_test_pch(${Z_PREFIX}_test_support OFF)
    endif()
    target_compile_definitions(${Z_PREFIX}_test_support PUBLIC
      ZENTOR_FIXTURES_DIR="${ZENTOR_HOST_ROOT}${ZENTOR_FIXTURES_DIR}"
      ZENTOR_SOURCE_DIR="${ZENTOR_HOST_ROOT}${CMAKE_SOURCE_DIR}"
      ZENTOR_BINARY_DIR="${ZENTOR_HOST_ROOT}${CMAKE_BINARY_DIR}")
    list(APPEND _deps ${Z_PREFIX}_test_support)
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS ${_dir}/*_test.cpp)
  foreach(t IN LISTS _tests)
    get_filename_component(_stem ${t} NAME_WE)
    string(REGEX REPLACE "_test$" "" _stem ${_stem})
    if(WIN32 AND _stem IN_LIST Z_POSIX_ONLY)
      continue()
    endif()
    zentor_test(NAME ${Z_PREFIX}_${_stem} SOURCES ${t} DEPS ${_deps} LABELS ${Z_LABELS} TIMEOUT ${Z_TIMEOUT})
    target_include_directories(${Z_PREFIX}_${_stem} PRIVATE ${_dir} ${CMAKE_CURRENT_SOURCE_DIR}/src)
  endforeach()
endfunction()
