# The headers most sources of src/ include, above all nlohmann's JSON, which alone costs each
# translation unit about a second to parse. They are compiled once per build into one
# precompiled header that every library of src/ reuses (the flags are the same project-wide).
# QM_PRECOMPILE_HEADERS=OFF compiles every file on its own, as a check that each includes what
# it uses.
option(QM_PRECOMPILE_HEADERS "Precompile the common headers once per build" ON)
set(QM_PCH_LIBRARY_HEADERS
  <algorithm> <array> <chrono> <cstddef> <cstdint> <expected> <filesystem> <functional> <map>
  <memory> <mutex> <optional> <span> <string> <string_view> <utility> <vector>
  <nlohmann/json.hpp>
  ${PROJECT_SOURCE_DIR}/src/common/result.h
  ${PROJECT_SOURCE_DIR}/src/common/json.h)

# qm_pch_holder(NAME HEADERS...): an object library of one empty file whose only product is the
# precompiled header of HEADERS, for qm_use_precompiled_headers to reuse.
function(qm_pch_holder name)
  if(NOT QM_PRECOMPILE_HEADERS OR TARGET ${name})
    return()
  endif()
  set(anchor ${PROJECT_BINARY_DIR}/generated/${name}.cpp)
  if(NOT EXISTS ${anchor})
    file(WRITE ${anchor} "// The precompiled header's own translation unit.\n")
  endif()
  add_library(${name} OBJECT ${anchor})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  target_precompile_headers(${name} PRIVATE ${ARGN})
endfunction()

# qm_use_precompiled_headers(TARGET HOLDER): TARGET's sources start from HOLDER's precompiled
# header.
function(qm_use_precompiled_headers target holder)
  if(QM_PRECOMPILE_HEADERS AND TARGET ${holder})
    target_precompile_headers(${target} REUSE_FROM ${holder})
  endif()
endfunction()

# A build that makes the shipped launcher compiles its libraries without it: gcc 12's .gch differs
# in a few bytes from one run to the next, and objects compiled against two such .gch can differ
# in their debug information's variable locations, which changes the launcher's build id and so
# the installer's bytes. Two builds of one commit must pack the same installer; the builds that
# ship nothing (sanitizers, fuzzing) keep the precompiled header.
if(NOT QM_BUILD_SHELL)
  qm_pch_holder(qm_pch_library ${QM_PCH_LIBRARY_HEADERS})
endif()

# The files of each test program, and in the builds that ship nothing (sanitizers, fuzzing) those
# of each library, are compiled in batches of up to eight as one translation unit: most of what a
# file costs is the headers and templates it shares with its neighbours (the JSON library, gtest,
# gmock, the doubles of tests/support), so a batch costs little more than one file. The build
# that makes the shipped launcher compiles each library file on its own (and without a
# precompiled header), which checks that each includes what it uses. Files of a batch share one
# namespace scope, so two helpers of the same name in two files' anonymous namespaces are a
# compile error. QM_UNITY_BUILD=OFF compiles every file on its own, the same check for the tests.
option(QM_UNITY_BUILD "Compile test programs, and libraries where the shell is not built, in batches" ON)

# qm_unity_batches(TARGET): batches TARGET's sources when QM_UNITY_BUILD is on.
function(qm_unity_batches target)
  if(QM_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# qm_require_listed(WHERE [FILE ...]): configuring fails when a .cpp of the current folder is not
# among FILEs (it would silently build nowhere); WHERE names the list in the message.
function(qm_require_listed where)
  file(GLOB present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(file IN LISTS present)
    if(NOT file IN_LIST ARGN)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${file} is not listed in ${where}")
    endif()
  endforeach()
endfunction()

# qm_module(NAME [SOURCES a.cpp ...] [DEPS ...]): the static library of one source folder, made of
# the sources that folder lists. Configuring fails when a .cpp of the folder is missing from the
# list (it would silently build nowhere) or when the list names a file of another folder: each
# folder is exactly one library. A folder that lists no source is a header-only library.
function(qm_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  qm_require_listed("${name}'s SOURCES" ${ARG_SOURCES})
  foreach(file IN LISTS ARG_SOURCES)
    if(file MATCHES "/" OR NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
      message(FATAL_ERROR "${name} lists ${file}, which is not a source of its own folder")
    endif()
  endforeach()
  if(NOT ARG_SOURCES)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  qm_use_precompiled_headers(${name} qm_pch_library)
  if(NOT QM_BUILD_SHELL)
    qm_unity_batches(${name})
  endif()
endfunction()
