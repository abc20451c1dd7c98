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
endfunction()
