# Loads and checks the product's fixed values, and generates the header that carries them into
# src/main (the only code allowed to see them).
include(${PROJECT_SOURCE_DIR}/config/shipped.cmake)

function(qm_require_match name regex what)
  if(NOT "${${name}}" MATCHES "${regex}")
    message(FATAL_ERROR "${name} (\"${${name}}\") must be ${what}")
  endif()
endfunction()

qm_require_match(QM_BACKEND_BASE "^https://[a-z0-9.-]+/?$" "an https URL with an empty path")
qm_require_match(QM_FALLBACK_ADDRESS "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+:443$"
  "a dotted IPv4 address followed by :443")
qm_require_match(QM_RELEASE_PUBLIC_KEY "^[0-9a-f]+$" "64 lower-case hexadecimal digits")
string(LENGTH "${QM_RELEASE_PUBLIC_KEY}" qm_key_length)
if(NOT qm_key_length EQUAL 64)
  message(FATAL_ERROR "QM_RELEASE_PUBLIC_KEY must be 64 lower-case hexadecimal digits")
endif()
qm_require_match(QM_RELEASE_CHANNEL "^[a-z0-9-]+$" "a channel name")
qm_require_match(QM_GAME_TLS_PORT "^[1-9][0-9]*$" "a port number")
qm_require_match(QM_DISCORD_URL "^https://" "an https link")
qm_require_match(QM_TELEGRAM_URL "^https://" "an https link")
qm_require_match(QM_TELEGRAM_SHORT_HOST "^[a-z0-9.-]+$" "a host name")
qm_require_match(QM_SKIN_TEXTURE_HOST "^[a-z0-9.-]+$" "a host name")
qm_require_match(QM_DISCORD_CLIENT_ID "^[0-9]+$" "a numeric id")
qm_require_match(QM_LAUNCHER_UPDATE_PATH "^/[A-Za-z0-9._/-]+$" "an absolute URL path")
qm_require_match(QM_LAUNCHER_INSTALLER_NAME "^[A-Za-z0-9._-]+$" "a file name")
qm_require_match(QM_APP_ID "^[a-z0-9]+(\\.[a-z0-9-]+)+$" "a reverse-domain name")

if(NOT DEFINED QM_BUILD_ID)
  execute_process(COMMAND git describe --always --dirty
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE qm_git_describe
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE qm_git_result)
  if(qm_git_result EQUAL 0 AND qm_git_describe)
    set(QM_BUILD_ID "${qm_git_describe}")
  else()
    set(QM_BUILD_ID "dev")
  endif()
endif()

set(QM_VERSION "${PROJECT_VERSION}")
configure_file(${PROJECT_SOURCE_DIR}/src/main/build_config.h.in
  ${PROJECT_BINARY_DIR}/generated/qm/build_config.h @ONLY)
add_library(qm_build_config INTERFACE)
target_include_directories(qm_build_config INTERFACE ${PROJECT_BINARY_DIR}/generated)
