# qm_embed_assets(TARGET FUNCTION DIST [NO_DOCUMENT] [FILES file...] [AFTER target...])
# A static library defining `const qm::shell::AssetStore& qm::assets::FUNCTION()` from the page
# folder DIST, repacked whenever one of FILES changes. AFTER names targets that build DIST.
function(qm_embed_assets target function dist)
  cmake_parse_arguments(ARG "NO_DOCUMENT" "" "FILES;AFTER" ${ARGN})
  set(out ${PROJECT_BINARY_DIR}/generated/assets/${target}.cpp)
  set(flags)
  if(ARG_NO_DOCUMENT)
    set(flags --no-document)
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND qm-embed ${dist} ${out} ${function} ${flags}
    DEPENDS qm-embed ${ARG_FILES}
    COMMENT "Packing ${dist}" VERBATIM)
  add_library(${target} STATIC ${out})
  target_link_libraries(${target} PUBLIC qm_shell_api)
  if(ARG_AFTER)
    add_dependencies(${target} ${ARG_AFTER})
  endif()
endfunction()

# The fixture page: a tiny dist for tests, packed by the same tool.
function(qm_embed_fixture target function)
  set(dist ${PROJECT_SOURCE_DIR}/tests/fixtures/dist)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dist}/*)
  qm_embed_assets(${target} ${function} ${dist} FILES ${files})
endfunction()
