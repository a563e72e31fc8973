# Writes OUTPUT, the settings header of the test flavour: the download points at the loopback
# test server (https://localhost:PORT/installer) and the digest is that of INSTALLER (the stand-in
# client, which plays the official installer in the end-to-end tests). The window's tests link
# these settings too.
file(SHA256 "${INSTALLER}" sha)
set(ORVX_URL_LITERAL "\"https://localhost:${PORT}/installer\"")
set(ORVX_SHA_LITERAL "\"${sha}\"")
set(ORVX_SERVER_LITERAL "\"192.0.2.44\"")
set(ORVX_KEY_LITERAL "\"VGVzdCByZW5kZXp2b3VzIGtleSBmb3IgT1JWWCBlMmU=\"")
# A domain longer than the sidebar's line holds at full size: the window must fit it.
set(ORVX_DOMAIN_LITERAL "\"support.orvx-gaming.example.org\"")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
