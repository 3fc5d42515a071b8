# Shared settings for every project target: warnings, include root and a
# precompiled header of the Qt headers nearly every file uses (each Qt-heavy
# translation unit otherwise costs seconds on a 2-core machine).
function(quorvane_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

function(quorvane_precompile target)
  target_precompile_headers(${target} PRIVATE
    <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QVariant>
    <QtCore/QDateTime> <QtCore/QUuid> <QtCore/QList> <QtCore/QHash>
    <memory> <vector> <optional> <functional> <string>)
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
  quorvane_precompile(${name})
  # The test environment is set by the shared test main (ctest would split a
  # list of variables here).
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label})
endfunction()
