# qm_embed_assets(TARGET FUNCTION DIST [NO_DOCUMENT] [FILES file...] [AFTER target...])
# A static library defining `const qm::shell::AssetStore& qm::assets::FUNCTION()` from the page
# folder DIST. With FILES (known at configure time) it repacks when one of them changes; with AFTER
# (a target that builds DIST) it repacks after that target on every build, and the tool leaves an
# unchanged table untouched so nothing relinks.
function(qm_embed_assets target function dist)
  cmake_parse_arguments(ARG "NO_DOCUMENT" "" "FILES;AFTER" ${ARGN})
  set(out ${PROJECT_BINARY_DIR}/generated/assets/${target}.cpp)
  set(flags)
  if(ARG_NO_DOCUMENT)
    set(flags --no-document)
  endif()
  if(ARG_AFTER)
    add_custom_target(${target}_pack
      COMMAND qm-embed ${dist} ${out} ${function} ${flags}
      BYPRODUCTS ${out}
      DEPENDS qm-embed
      COMMENT "Packing ${dist}" VERBATIM)
    add_dependencies(${target}_pack ${ARG_AFTER})
  else()
    add_custom_command(OUTPUT ${out}
      COMMAND qm-embed ${dist} ${out} ${function} ${flags}
      DEPENDS qm-embed ${ARG_FILES}
      COMMENT "Packing ${dist}" VERBATIM)
  endif()
  add_library(${target} STATIC ${out})
  target_link_libraries(${target} PUBLIC qm_shell_api)
  if(ARG_AFTER)
    add_dependencies(${target} ${target}_pack)
  endif()
endfunction()

# The fixture page: a tiny dist for tests, packed by the same tool.
function(qm_embed_fixture target function)
  set(dist ${PROJECT_SOURCE_DIR}/tests/fixtures/dist)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dist}/*)
  qm_embed_assets(${target} ${function} ${dist} FILES ${files})
endfunction()
