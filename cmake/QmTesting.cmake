include(GoogleTest)

# The test programs share one precompiled header: the libraries' common headers and gtest/gmock.
qm_pch_holder(qm_pch_test ${QM_PCH_LIBRARY_HEADERS} <gmock/gmock.h> <gtest/gtest.h>)
if(TARGET qm_pch_test)
  target_link_libraries(qm_pch_test PRIVATE GTest::gmock)
endif()

# The test files of each program are compiled in batches (qm_unity_batches, cmake/QmModules.cmake).

# qm_test_dir(DIR LABEL [LONG FILTER] [LIBS ...]): one test executable from every *_test.cpp in DIR,
# each test registered with CTest under LABEL. LIBS name the libraries under test and the helpers of
# tests/support the tests use. The tests FILTER matches (a gtest filter) take minutes even alone:
# their time limit is ten times the tests' patience bound rather than the runner's default, so a
# machine busy with every other test at once cannot end them while they still make progress.
function(qm_test_dir dir label)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "LONG" "")
  set(libs ${arg_UNPARSED_ARGUMENTS})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" target "${label}_${dir}")
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${libs} GTest::gmock_main)
  qm_use_precompiled_headers(${target} qm_pch_test)
  qm_unity_batches(${target})
  set(filter)
  if(arg_LONG)
    set(filter TEST_FILTER "-${arg_LONG}")
    gtest_discover_tests(${target}
      PROPERTIES LABELS ${label} ENVIRONMENT "QM_SOURCE_DIR=${PROJECT_SOURCE_DIR}" TIMEOUT 2400
      DISCOVERY_TIMEOUT 60
      TEST_PREFIX "${dir}."
      TEST_FILTER "${arg_LONG}")
  endif()
  gtest_discover_tests(${target}
    PROPERTIES LABELS ${label} ENVIRONMENT "QM_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${dir}."
    ${filter})
endfunction()
