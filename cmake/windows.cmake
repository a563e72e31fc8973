# The Windows executable and its tests (MinGW-w64 cross build).

add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN
  _WIN32_WINNT=0x0A00 WINVER=0x0A00)

# Only DLLs on Windows' KnownDLLs list are imported; everything else is loaded from System32
# at first use (src/base/system32_windows.h). tests/tools/check_imports.sh guards the list.
set(ORVX_SYSTEM_LIBRARIES kernel32 user32 gdi32 advapi32 shell32 ole32 uuid)

add_library(orvx_windows STATIC ${ORVX_WINDOWS_SOURCES})
target_include_directories(orvx_windows PUBLIC src)
target_link_libraries(orvx_windows PUBLIC orvx_portable ${ORVX_SYSTEM_LIBRARIES})

# The logo PNG goes into the executable's data as a byte array.
set(ORVX_LOGO_PNG "${PROJECT_SOURCE_DIR}/resources/logo.png")
set(ORVX_LOGO_CPP "${CMAKE_BINARY_DIR}/generated/logo_data.cpp")
add_custom_command(OUTPUT "${ORVX_LOGO_CPP}"
  COMMAND ${CMAKE_COMMAND} -DINPUT=${ORVX_LOGO_PNG} -DOUTPUT=${ORVX_LOGO_CPP}
          -P "${PROJECT_SOURCE_DIR}/cmake/embed_bytes.cmake"
  DEPENDS "${ORVX_LOGO_PNG}" "${PROJECT_SOURCE_DIR}/cmake/embed_bytes.cmake"
  COMMENT "Embedding the logo")
add_library(orvx_logo STATIC "${ORVX_LOGO_CPP}")
# The window draws the logo: whatever links the Windows code gets its bytes too.
target_link_libraries(orvx_windows PUBLIC orvx_logo)

# No time stamp in the PE header (it reads 0; the checksum is computed from the bytes), so that
# the same sources, settings and toolchain give the same executable in any folder at any time.
set(ORVX_EXE_LINK_OPTIONS -municode -mwindows -static -static-libgcc -static-libstdc++
  -Wl,--gc-sections -Wl,--no-insert-timestamp -s)

# The resource script takes in files the compiler's dependency scan does not see.
set_source_files_properties(resources/orvx.rc PROPERTIES OBJECT_DEPENDS
  "${ORVX_VERSION_DIR}/orvx_version.h;${ORVX_VERSION_DIR}/orvx.manifest;${PROJECT_SOURCE_DIR}/resources/orvx.ico")

# One flavour of the executable: the same objects, with the settings of `config_target`.
function(orvx_add_executable target output_name config_target)
  add_executable(${target} WIN32 src/app/main_windows.cpp resources/orvx.rc)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME "${output_name}")
  # Static libraries resolve left to right: the settings come after the code that reads them.
  target_link_libraries(${target} PRIVATE orvx_windows ${config_target} orvx_logo)
  target_link_options(${target} PRIVATE ${ORVX_EXE_LINK_OPTIONS})
endfunction()

orvx_add_executable(orvx_support "ORVX Support" orvx_config_product)

# Window benchmarks, built on demand only (bench/window/run.py).
add_subdirectory(bench/window)

if(ORVX_TESTS)
  include(cmake/windows_tests.cmake)
endif()
