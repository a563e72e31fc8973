# Writes OUTPUT, the settings header of the test flavour: the download points at the loopback
# test server (https://localhost:PORT/installer.exe) and the digest is that of INSTALLER (the stand-in
# client, which plays the official installer in the end-to-end tests). MIRROR_PATHS, when given
# (comma-separated paths), adds fallback addresses on the same server.
include("${CMAKE_CURRENT_LIST_DIR}/installer_name.cmake")
file(SHA256 "${INSTALLER}" sha)
set(url "https://localhost:${PORT}/installer.exe")
set(ORVX_URL_LITERAL "\"${url}\"")
orvx_installer_file_name(file_name "${url}")
set(ORVX_FILE_NAME_LITERAL "\"${file_name}\"")
set(ORVX_SHA_LITERAL "\"${sha}\"")
set(ORVX_SERVER_LITERAL "\"192.0.2.44\"")
set(ORVX_KEY_LITERAL "\"VGVzdCByZW5kZXp2b3VzIGtleSBmb3IgT1JWWCBlMmU=\"")
set(ORVX_DOMAIN_LITERAL "\"support.test.example\"")
set(ORVX_MIRRORS_LITERALS "")
if(MIRROR_PATHS)
  string(REPLACE "," ";" paths "${MIRROR_PATHS}")
  set(literals "")
  foreach(path IN LISTS paths)
    list(APPEND literals "\"https://localhost:${PORT}${path}\"")
  endforeach()
  list(JOIN literals ", " ORVX_MIRRORS_LITERALS)
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
