# Writes OUTPUT, the settings header of the test flavour: the download points at the loopback
# test server (https://localhost:PORT/installer) and the digest is that of INSTALLER (the stand-in
# client, which plays the official installer in the end-to-end tests). MIRROR_PATHS, when given
# (comma-separated paths), adds fallback addresses on the same server.
file(SHA256 "${INSTALLER}" sha)
set(ORVX_URL_LITERAL "\"https://localhost:${PORT}/installer\"")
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
