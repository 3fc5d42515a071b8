# Shared settings for every project target: warnings, include root, one
# precompiled header for the libraries and one for the tests, and unity
# batches per folder (each Qt-heavy translation unit otherwise costs seconds
# on a 2-core machine).

option(QUORVANE_UNITY_BUILD "Compile each folder's sources in a few batches" ON)
# Files per batch: bigger batches parse fewer headers, smaller ones rebuild
# less after an edit and keep more cores busy.
set(QUORVANE_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch")

function(quorvane_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QUORVANE_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  quorvane_unity(${target})
endfunction()

# The headers nearly every file uses. The first target that asks owns the
# precompiled header; the others reuse it, so it is compiled once per build
# instead of once per library or test program (GCC accepts it as long as the
# flags that shape it, optimisation and PIC, are the same, which they are).
set(QUORVANE_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QVariant>
  <QtCore/QDateTime> <QtCore/QUuid> <QtCore/QList> <QtCore/QHash>
  <memory> <vector> <optional> <functional> <string>)

function(quorvane_precompile target)
  get_property(_owner GLOBAL PROPERTY QUORVANE_PCH_OWNER)
  if(_owner)
    target_precompile_headers(${target} REUSE_FROM ${_owner})
  else()
    target_precompile_headers(${target} PRIVATE ${QUORVANE_PCH_HEADERS})
    set_property(GLOBAL PROPERTY QUORVANE_PCH_OWNER ${target})
  endif()
endfunction()

function(quorvane_precompile_test target)
  get_property(_owner GLOBAL PROPERTY QUORVANE_TEST_PCH_OWNER)
  if(_owner)
    target_precompile_headers(${target} REUSE_FROM ${_owner})
  else()
    target_precompile_headers(${target} PRIVATE ${QUORVANE_PCH_HEADERS}
                              <gtest/gtest.h> <gmock/gmock.h>)
    set_property(GLOBAL PROPERTY QUORVANE_TEST_PCH_OWNER ${target})
  endif()
endfunction()

# Unity batches are cut per folder, in name order, so that a new file moves
# only its own folder's batches (the others stay cached). The batch files
# name their sources relative to the project folder, never by absolute path,
# so that a clone in another folder hits the compiler cache (CMake's own
# unity build writes absolute paths). Files in one batch share a translation
# unit: helpers in anonymous namespaces need names of their own, and a file
# that cannot share one sets SKIP_UNITY_BUILD_INCLUSION.
function(quorvane_unity target)
  if(NOT QUORVANE_UNITY_BUILD)
    return()
  endif()
  # Every file is an included one in a batch, so GCC takes a test fixture in
  # an anonymous namespace for a header's type.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  get_target_property(_srcs ${target} SOURCES)
  get_target_property(_srcdir ${target} SOURCE_DIR)
  set(_sorted "")
  foreach(_src ${_srcs})
    if(NOT _src MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(_abs ${_src} ABSOLUTE BASE_DIR ${_srcdir})
    get_source_file_property(_skip ${_abs} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${_abs} NORMALIZE _inside)
    if(_inside AND NOT _skip)
      list(APPEND _sorted ${_abs})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _sorted)
  list(SORT _sorted)
  list(APPEND _sorted "<end>")
  set(_folder "")
  set(_batch "")
  set(_number 0)
  foreach(_src ${_sorted})
    get_filename_component(_dir "${_src}" DIRECTORY)
    list(LENGTH _batch _size)
    if(_size GREATER 0 AND (NOT _dir STREQUAL _folder OR _size EQUAL QUORVANE_UNITY_BATCH_SIZE))
      math(EXPR _number "${_number} + 1")
      # A batch of one stays an ordinary source.
      if(_size GREATER 1)
        file(RELATIVE_PATH _name ${PROJECT_SOURCE_DIR} ${_folder})
        string(REPLACE "/" "_" _name "${_name}")
        set(_content "")
        foreach(_member ${_batch})
          file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_member})
          string(APPEND _content "#include \"${_rel}\"\n")
        endforeach()
        set(_unity ${CMAKE_BINARY_DIR}/unity/${target}/${_name}_${_number}.cpp)
        file(CONFIGURE OUTPUT ${_unity} CONTENT "${_content}")
        set_source_files_properties(${_batch} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
        target_sources(${target} PRIVATE ${_unity})
      endif()
      set(_batch "")
    endif()
    if(NOT _dir STREQUAL _folder)
      set(_folder ${_dir})
      set(_number 0)
    endif()
    list(APPEND _batch ${_src})
  endforeach()
endfunction()

# Collects the sources of one folder (recursively) so that adding a file needs
# no edit here.
function(quorvane_glob_sources out dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${dir}/*.cpp ${dir}/*.h ${dir}/*.c)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# One GoogleTest executable from the given sources, labelled by layer.
function(quorvane_add_test_suite name srcs label)
  add_executable(${name} ${srcs})
  quorvane_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARGN} quorvane_test_support GTest::gtest GTest::gmock)
  quorvane_precompile_test(${name})
  # A suite may run inside a wrapper (its own X server, its own session bus).
  if(DEFINED QUORVANE_TEST_WRAPPER_${name})
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${QUORVANE_TEST_WRAPPER_${name}}")
  endif()
  # The test environment is set by the shared test main. Starting a process
  # per test case costs more than most cases (Qt, fonts, the web engine's
  # libraries): a suite runs as a few GoogleTest shards, each one process.
  # Suites whose cases change a server's global state (key grabs, the
  # clipboard, the window manager) keep one process, and X server, per case.
  if(${name} IN_LIST QUORVANE_TEST_PROCESS_PER_CASE)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${label})
  else()
    set(_shards ${QUORVANE_TEST_SHARDS})
    math(EXPR _last "${_shards} - 1")
    foreach(_shard RANGE ${_last})
      add_test(NAME ${name}:${_shard} COMMAND ${name})
      set_tests_properties(${name}:${_shard} PROPERTIES LABELS ${label}
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${_shards};GTEST_SHARD_INDEX=${_shard}")
    endforeach()
  endif()
endfunction()
