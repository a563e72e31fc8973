# Native tests of the portable code, with the sanitizers of the `native` preset.
find_package(GTest REQUIRED)

foreach(area base app setup ui)
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${area}/*_test.cpp")
  list(FILTER sources EXCLUDE REGEX "_windows_test\\.cpp$")
  if(NOT sources)
    continue()
  endif()
  add_executable(${area}_tests ${sources})
  target_include_directories(${area}_tests PRIVATE src tests)
  target_link_libraries(${area}_tests PRIVATE orvx_portable orvx_config_product
    GTest::gtest_main GTest::gmock)
  add_test(NAME ${area}_tests COMMAND ${area}_tests)
endforeach()

# Every include in src keeps to the layers base <- setup <- ui <- app.
add_test(NAME include_layers COMMAND "${PROJECT_SOURCE_DIR}/tests/tools/check_layers.sh"
  "${PROJECT_SOURCE_DIR}/src")

# The configure step's check of the build-time settings.
add_test(NAME settings_configure
  COMMAND "${PROJECT_SOURCE_DIR}/tests/tools/settings_configure_test.sh" "${PROJECT_SOURCE_DIR}"
          "${CMAKE_BINARY_DIR}/settings-configure")
