include(GoogleTest)

# The test programs share one precompiled header: the libraries' common headers and gtest/gmock.
qm_pch_holder(qm_pch_test ${QM_PCH_LIBRARY_HEADERS} <gmock/gmock.h> <gtest/gtest.h>)
if(TARGET qm_pch_test)
  target_link_libraries(qm_pch_test PRIVATE GTest::gmock)
endif()

# The test files of one program are compiled in batches of up to eight as one translation unit:
# most of what a test file costs is the headers and templates it shares with its neighbours
# (gtest, gmock, the JSON library, the doubles of tests/support), so a batch costs little more
# than one file. Files of a batch share one namespace scope, so two helpers of the same name in
# two files' anonymous namespaces are a compile error here. QM_UNITY_BUILD=OFF compiles every test
# file on its own, the check that each includes what it uses.
option(QM_UNITY_BUILD "Compile the test files of each test program in batches" ON)

# qm_unity_batches(TARGET): batches TARGET's sources when QM_UNITY_BUILD is on.
function(qm_unity_batches target)
  if(QM_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# qm_test_dir(DIR LABEL [LIBS ...]): one test executable from every *_test.cpp in DIR, each test
# registered with CTest under LABEL. LIBS name the libraries under test and the helpers of
# tests/support the tests use.
function(qm_test_dir dir label)
  set(libs ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" target "${label}_${dir}")
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${libs} GTest::gmock_main)
  qm_use_precompiled_headers(${target} qm_pch_test)
  qm_unity_batches(${target})
  gtest_discover_tests(${target}
    PROPERTIES LABELS ${label} ENVIRONMENT "QM_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${dir}.")
endfunction()
