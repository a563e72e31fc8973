# Windows tests: GoogleTest built with MinGW from the sources of Debian's googletest package,
# run under Wine through CMAKE_CROSSCOMPILING_EMULATOR (cmake/wine-run).

set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)

set(ORVX_TEST_LINK_OPTIONS -static -static-libgcc -static-libstdc++)

# Helpers shared by the Windows tests (tests/support/*_windows.cpp).
file(GLOB ORVX_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/support/*_windows.cpp")
add_library(orvx_test_support STATIC ${ORVX_TEST_SUPPORT_SOURCES})
target_include_directories(orvx_test_support PUBLIC src tests)
target_link_libraries(orvx_test_support PUBLIC orvx_windows)

# Tests of one area (tests/<area>/*_windows_test.cpp) as one console program under Wine.
foreach(area base app setup ui)
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${area}/*_windows_test.cpp")
  if(NOT sources)
    continue()
  endif()
  add_executable(${area}_windows_tests ${sources})
  target_include_directories(${area}_windows_tests PRIVATE src tests)
  target_link_libraries(${area}_windows_tests PRIVATE orvx_test_support orvx_windows
    orvx_config_product orvx_logo GTest::gtest_main GTest::gmock)
  target_link_options(${area}_windows_tests PRIVATE ${ORVX_TEST_LINK_OPTIONS})
  add_test(NAME ${area}_windows_tests COMMAND ${area}_windows_tests)
  set_tests_properties(${area}_windows_tests PROPERTIES
    ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine/prefix;ORVX_BUILD_DIR=${CMAKE_BINARY_DIR};ORVX_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT 900)
endforeach()

# The branded window's tests set a machine-wide font substitute (tests/fixtures/ui_prefix):
# they get a prefix of their own.
if(TEST ui_windows_tests)
  set_tests_properties(ui_windows_tests PROPERTIES
    ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine/ui-prefix;ORVX_BUILD_DIR=${CMAKE_BINARY_DIR};ORVX_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    FIXTURES_REQUIRED ui_prefix)
endif()

# Test fixtures (stand-in client, servers...) and tests that drive whole programs.
file(GLOB fixture_lists CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/fixtures/*/CMakeLists.txt")
foreach(list ${fixture_lists})
  get_filename_component(dir "${list}" DIRECTORY)
  add_subdirectory("${dir}")
endforeach()

# The executable imports only KnownDLLs.
add_test(NAME imports_known_dlls_only
  COMMAND "${PROJECT_SOURCE_DIR}/tests/tools/check_imports.sh" "$<TARGET_FILE:orvx_support>")

# cmake/wine-run stops with the reason when a prefix cannot be made.
add_test(NAME wine_run_failures COMMAND "${PROJECT_SOURCE_DIR}/tests/tools/wine_run_test.sh")

# The test flavour of the executable: the same objects, linked with settings that point the
# download at the loopback test server on a fixed port, with the stand-in client as the
# "official installer" and its digest. No switch inside the product tells the flavours apart.
# Its file name says what it is, so that nobody hands it to players by mistake.
set(ORVX_TEST_FLAVOUR_PORT 47443 CACHE STRING "Loopback port of the test flavour's download server")
set(ORVX_TEST_SETTINGS "${CMAKE_BINARY_DIR}/generated/test/orvx_settings.h")
add_custom_command(OUTPUT "${ORVX_TEST_SETTINGS}"
  COMMAND ${CMAKE_COMMAND} -DINSTALLER=$<TARGET_FILE:standin> -DPORT=${ORVX_TEST_FLAVOUR_PORT}
          -DTEMPLATE=${PROJECT_SOURCE_DIR}/src/setup/orvx_settings.h.in
          -DOUTPUT=${ORVX_TEST_SETTINGS} -P "${PROJECT_SOURCE_DIR}/cmake/test_settings.cmake"
  DEPENDS standin "${PROJECT_SOURCE_DIR}/cmake/test_settings.cmake"
          "${PROJECT_SOURCE_DIR}/cmake/installer_name.cmake"
          "${PROJECT_SOURCE_DIR}/src/setup/orvx_settings.h.in"
  COMMENT "Settings of the test flavour")
orvx_add_config(orvx_config_test "${CMAKE_BINARY_DIR}/generated/test")
target_sources(orvx_config_test PRIVATE "${ORVX_TEST_SETTINGS}")
orvx_add_executable(orvx_support_test "TEST-ONLY localhost - ORVX Support" orvx_config_test)
set_target_properties(orvx_support_test PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/test-flavour")

# A second test flavour with two fallback addresses on the same server, for the end-to-end
# tests of the fallback.
set(ORVX_TEST_MIRRORS_SETTINGS "${CMAKE_BINARY_DIR}/generated/test-mirrors/orvx_settings.h")
add_custom_command(OUTPUT "${ORVX_TEST_MIRRORS_SETTINGS}"
  COMMAND ${CMAKE_COMMAND} -DINSTALLER=$<TARGET_FILE:standin> -DPORT=${ORVX_TEST_FLAVOUR_PORT}
          -DMIRROR_PATHS=/mirror-1/installer,/mirror-2/installer
          -DTEMPLATE=${PROJECT_SOURCE_DIR}/src/setup/orvx_settings.h.in
          -DOUTPUT=${ORVX_TEST_MIRRORS_SETTINGS} -P "${PROJECT_SOURCE_DIR}/cmake/test_settings.cmake"
  DEPENDS standin "${PROJECT_SOURCE_DIR}/cmake/test_settings.cmake"
          "${PROJECT_SOURCE_DIR}/cmake/installer_name.cmake"
          "${PROJECT_SOURCE_DIR}/src/setup/orvx_settings.h.in"
  COMMENT "Settings of the test flavour with fallback addresses")
orvx_add_config(orvx_config_test_mirrors "${CMAKE_BINARY_DIR}/generated/test-mirrors")
target_sources(orvx_config_test_mirrors PRIVATE "${ORVX_TEST_MIRRORS_SETTINGS}")
orvx_add_executable(orvx_support_test_mirrors "TEST-ONLY localhost mirrors - ORVX Support"
  orvx_config_test_mirrors)
set_target_properties(orvx_support_test_mirrors PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/test-flavour-mirrors")

# End-to-end runs of the test flavour's setup mode in fresh Wine prefixes. They share the
# flavour's fixed server port, hence the lock.
add_test(NAME setup_e2e
  COMMAND python3 "${PROJECT_SOURCE_DIR}/tests/e2e/setup_e2e.py" "${CMAKE_BINARY_DIR}"
          "${PROJECT_SOURCE_DIR}")
set_tests_properties(setup_e2e PROPERTIES RESOURCE_LOCK test_flavour_port TIMEOUT 2400
  ENVIRONMENT "ORVX_TEST_PORT=${ORVX_TEST_FLAVOUR_PORT}")
add_test(NAME window_e2e
  COMMAND python3 "${PROJECT_SOURCE_DIR}/tests/e2e/window_e2e.py" "${CMAKE_BINARY_DIR}"
          "${PROJECT_SOURCE_DIR}")
set_tests_properties(window_e2e PROPERTIES RESOURCE_LOCK test_flavour_port TIMEOUT 2400
  ENVIRONMENT "ORVX_TEST_PORT=${ORVX_TEST_FLAVOUR_PORT}")
