# The Windows executable and its tests (MinGW-w64 cross build).

add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN
  _WIN32_WINNT=0x0A00 WINVER=0x0A00)

# Only DLLs on Windows' KnownDLLs list are imported; everything else is loaded from System32
# at first use (src/base/system32_windows.h). tests/tools/check_imports.sh guards the list.
set(ORVX_SYSTEM_LIBRARIES kernel32 user32 gdi32 advapi32 shell32 ole32 uuid)

add_library(orvx_windows STATIC ${ORVX_WINDOWS_SOURCES})
target_include_directories(orvx_windows PUBLIC src)
target_link_libraries(orvx_windows PUBLIC orvx_portable ${ORVX_SYSTEM_LIBRARIES})

# The logo goes into the executable's data as byte arrays: the PNG, and the logo ready to draw
# at the usual scales (resources/art/prescale.sh).
set(ORVX_LOGO_SOURCES)
foreach(logo "logo.png:logoPng" "logo-160.bgr:logo160" "logo-200.bgr:logo200"
             "logo-240.bgr:logo240")
  string(REPLACE ":" ";" logo "${logo}")
  list(GET logo 0 file)
  list(GET logo 1 name)
  set(output "${CMAKE_BINARY_DIR}/generated/${name}_data.cpp")
  add_custom_command(OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/resources/${file} -DOUTPUT=${output}
            -DNAME=${name} -P "${PROJECT_SOURCE_DIR}/cmake/embed_bytes.cmake"
    DEPENDS "${PROJECT_SOURCE_DIR}/resources/${file}" "${PROJECT_SOURCE_DIR}/cmake/embed_bytes.cmake"
    COMMENT "Embedding ${file}")
  list(APPEND ORVX_LOGO_SOURCES "${output}")
endforeach()
add_library(orvx_logo STATIC ${ORVX_LOGO_SOURCES})
# The window draws the logo: whatever links the Windows code gets its bytes too.
target_link_libraries(orvx_windows PUBLIC orvx_logo)

# No time stamp in the PE header (it reads 0; the checksum is computed from the bytes), so that
# the same sources, settings and toolchain give the same executable in any folder at any time.
# Sections are aligned to whole pages in the file too: the loader can then map the image as it
# is and bring in only the pages that are used (most of the built-in logos are not). With the
# linker's default of 512 bytes, Wine reads the whole file into private memory instead.
set(ORVX_EXE_LINK_OPTIONS -municode -mwindows -static -static-libgcc -static-libstdc++
  -Wl,--gc-sections -Wl,--no-insert-timestamp -Wl,--file-alignment,4096 -s)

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
