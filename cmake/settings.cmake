# Build-time settings of a deployment. They are compiled into a generated header that only
# src/setup/config.cpp includes. A malformed value stops the configure step.

set(ORVX_DOWNLOAD_URL "https://github.com/rustdesk/rustdesk/releases/download/1.4.9/rustdesk-1.4.9-x86_64.exe"
    CACHE STRING "HTTPS address of the official RustDesk installer")
set(ORVX_DOWNLOAD_MIRRORS ""
    CACHE STRING "Further HTTPS addresses of the same installer, tried in order when the download address fails (;-separated)")
set(ORVX_INSTALLER_SHA256 "eaedeb0088e687bf46f7c46a9c6ea5493ce51f3134dfd6acbedb47b5b9136274"
    CACHE STRING "SHA-256 of the official installer (64 hex digits)")
set(ORVX_RENDEZVOUS_SERVER "198.51.100.77"
    CACHE STRING "The organisation's rendezvous server (dotted-decimal IPv4)")
set(ORVX_SERVER_KEY "T1JWWC5TdXBwb3J0LnBsYWNlaG9sZGVyLmtleS4zMmI="
    CACHE STRING "The rendezvous server's public key (standard Base64 of 32 bytes)")
set(ORVX_SUPPORT_DOMAIN "support.orvx.example"
    CACHE STRING "Support site shown in the window's sidebar")

function(orvx_check_settings url sha server key domain mirrors)
  if(NOT url MATCHES "^https://[^ \t\r\n]+$")
    message(FATAL_ERROR "ORVX_DOWNLOAD_URL must start with https:// (got '${url}')")
  endif()
  foreach(mirror IN LISTS mirrors)
    if(NOT mirror MATCHES "^https://[^ \t\r\n]+$")
      message(FATAL_ERROR "ORVX_DOWNLOAD_MIRRORS: every address must start with https:// (got '${mirror}')")
    endif()
  endforeach()
  if(NOT sha MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "ORVX_INSTALLER_SHA256 must be 64 hex digits (got '${sha}')")
  endif()
  string(LENGTH "${sha}" sha_length)
  if(NOT sha_length EQUAL 64)
    message(FATAL_ERROR "ORVX_INSTALLER_SHA256 must be 64 hex digits (got ${sha_length} characters)")
  endif()
  if(NOT server MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "ORVX_RENDEZVOUS_SERVER must be a dotted-decimal IPv4 address (got '${server}')")
  endif()
  foreach(octet ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
    string(LENGTH "${octet}" octet_length)
    if(octet GREATER 255 OR octet_length GREATER 3 OR (octet_length GREATER 1 AND octet MATCHES "^0"))
      message(FATAL_ERROR "ORVX_RENDEZVOUS_SERVER must be a dotted-decimal IPv4 address (got '${server}')")
    endif()
  endforeach()
  # 32 bytes are 43 Base64 digits and one '='; the last digit carries two zero bits.
  if(NOT key MATCHES "^[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
    message(FATAL_ERROR "ORVX_SERVER_KEY must be standard Base64 of 32 bytes (got '${key}')")
  endif()
  string(LENGTH "${key}" key_length)
  if(NOT key_length EQUAL 44)
    message(FATAL_ERROR "ORVX_SERVER_KEY must be standard Base64 of 32 bytes (got ${key_length} characters)")
  endif()
  if(domain STREQUAL "")
    message(FATAL_ERROR "ORVX_SUPPORT_DOMAIN must not be empty")
  endif()
endfunction()

function(orvx_cxx_literal out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# The C++ literals of a list, separated by commas; nothing for an empty list.
function(orvx_cxx_literal_list out values)
  set(literals "")
  foreach(value IN LISTS values)
    orvx_cxx_literal(literal "${value}")
    list(APPEND literals "${literal}")
  endforeach()
  list(JOIN literals ", " literals)
  set(${out} "${literals}" PARENT_SCOPE)
endfunction()

# Writes <dir>/orvx_settings.h for one set of values; `mirrors` is a list.
function(orvx_write_settings dir url sha server key domain mirrors)
  orvx_check_settings("${url}" "${sha}" "${server}" "${key}" "${domain}" "${mirrors}")
  string(TOLOWER "${sha}" sha)
  orvx_cxx_literal(ORVX_URL_LITERAL "${url}")
  orvx_cxx_literal(ORVX_SHA_LITERAL "${sha}")
  orvx_cxx_literal(ORVX_SERVER_LITERAL "${server}")
  orvx_cxx_literal(ORVX_KEY_LITERAL "${key}")
  orvx_cxx_literal(ORVX_DOMAIN_LITERAL "${domain}")
  orvx_cxx_literal_list(ORVX_MIRRORS_LITERALS "${mirrors}")
  configure_file("${PROJECT_SOURCE_DIR}/src/setup/orvx_settings.h.in" "${dir}/orvx_settings.h" @ONLY)
endfunction()
