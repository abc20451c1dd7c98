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
#
# With GCC the header is made here rather than by CMake, so that two builds of one commit in
# different folders give the same program. A GCC .gch holds the file names of its sources as
# given, which CMake's own precompiled header gives as absolute paths of the build and source
# folders. -ffile-prefix-map maps them in the output but not inside the .gch, and their lengths
# shift where the .gch's declarations land; GCC walks some of its tables in the order of those
# addresses, so the variable locations in the debug information of files that use the header
# (and with them the launcher's build id) changed with the folders' names. Here the header is
# compiled in the build folder with relative names only (pch/NAME.hxx, which includes the
# project's headers by paths relative to it), so the .gch holds no folder path; it is compiled
# with the holder's own flags, as CMake would, and the users include it by -include.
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
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_precompile_headers(${name} PRIVATE ${ARGN})
    return()
  endif()
  set(header pch/${name}.hxx)
  set(text "#pragma GCC system_header\n")
  foreach(included IN LISTS ARGN)
    if(included MATCHES "^<")
      string(APPEND text "#include ${included}\n")
    else()
      file(RELATIVE_PATH relative ${PROJECT_BINARY_DIR}/pch ${included})
      string(APPEND text "#include \"${relative}\"\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/${header} CONTENT "${text}")
  # As CMake does: the header enters through -include, so that its pragma (no warnings from
  # what it includes, as from any system header) holds.
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/${header}.cxx CONTENT "")
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
  set(property "$<TARGET_PROPERTY:${name},")
  set(definitions "${property}COMPILE_DEFINITIONS>")
  set(includes "${property}INCLUDE_DIRECTORIES>")
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${header}.gch
    COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} ${CMAKE_CXX_COMPILER} ${flags}
      "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},;-D>>"
      "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
      "${property}COMPILE_OPTIONS>"
      ${CMAKE_CXX${CMAKE_CXX_STANDARD}_STANDARD_COMPILE_OPTION}
      -MD -MF ${header}.gch.d -x c++-header -include ${header} ${header}.cxx -o ${header}.gch
    DEPENDS ${PROJECT_BINARY_DIR}/${header} ${PROJECT_BINARY_DIR}/${header}.cxx
    DEPFILE ${PROJECT_BINARY_DIR}/${header}.gch.d
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    COMMENT "Precompiling ${header}"
    COMMAND_EXPAND_LISTS VERBATIM)
  target_sources(${name} PRIVATE ${PROJECT_BINARY_DIR}/${header}.gch)
  set_target_properties(${name} PROPERTIES QM_PCH_FILE ${PROJECT_BINARY_DIR}/${header}.gch)
endfunction()

# qm_use_precompiled_headers(TARGET HOLDER): TARGET's sources start from HOLDER's precompiled
# header.
function(qm_use_precompiled_headers target holder)
  if(NOT QM_PRECOMPILE_HEADERS OR NOT TARGET ${holder})
    return()
  endif()
  get_target_property(pch ${holder} QM_PCH_FILE)
  if(pch)
    string(REGEX REPLACE "[.]gch$" "" header ${pch})
    target_compile_options(${target} PRIVATE -Winvalid-pch -include ${header})
    add_dependencies(${target} ${holder})
  else()
    target_precompile_headers(${target} REUSE_FROM ${holder})
  endif()
endfunction()

qm_pch_holder(qm_pch_library ${QM_PCH_LIBRARY_HEADERS})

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
endfunction()
