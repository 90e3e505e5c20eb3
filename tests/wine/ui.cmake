# The user interface under Wine: the setup screen on the display, the licence and the
# directories dialogs driven as a person would.
add_wine_test(wine_setup_screen_test ui/setup_screen_test.cpp LIBS setupresources)
add_wine_test(wine_licence_test ui/licence_test.cpp ${PROJECT_SOURCE_DIR}/product/qxtarv_licence.cpp
    LIBS setupresources)
add_wine_test(wine_directories_test ui/directories_test.cpp LIBS setupresources)

# How long the engine's x87 build of the gradient takes (run it by hand under Wine).
add_executable(gradient_timing ui/gradient_timing.cpp)
target_link_libraries(gradient_timing PRIVATE setupengine)

# The setup screen with one of its dialogs, for the documentation's screenshots.
add_executable(ui_showcase ui/showcase.cpp)
target_link_libraries(ui_showcase PRIVATE qxtarv_product setupengine setupresources)

# The message box, against its template.
add_wine_test(wine_message_box_test ui/message_box_test.cpp LIBS setupresources KEYBOARD_FOCUS)
# Only what the box needs is linked, not the whole engine behind the module handle.
target_link_options(wine_message_box_test PRIVATE -Wl,--gc-sections)

# The progress dialog over a copy of real files: its bar after every step, its keys and its
# Cancel button, during a Deflate and an LZMA entry.
add_wine_test(wine_progress_test ui/progress_test.cpp install/fixture.cpp LIBS setupresources shlwapi)
# A large LZMA entry for the dialog's keys during its copy: numbered lines, raw LZMA from xz.
set(QX_NUMBERED_LINES ${CMAKE_CURRENT_BINARY_DIR}/numbered_lines.lzma)
add_custom_command(OUTPUT ${QX_NUMBERED_LINES}
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/install/numbered_lines.sh 1000000 ${QX_NUMBERED_LINES}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/install/numbered_lines.sh
  VERBATIM)
add_custom_target(numbered_lines DEPENDS ${QX_NUMBERED_LINES})
add_dependencies(wine_progress_test numbered_lines)
target_compile_definitions(wine_progress_test PRIVATE QX_NUMBERED_LINES="Z:${QX_NUMBERED_LINES}"
    QX_NUMBERED_LINE_COUNT=1000000)
target_link_options(wine_progress_test PRIVATE -Wl,--gc-sections)

# The built stub's manifest, parsed by the system, and what the system does with it.
add_wine_test(wine_manifest_test ui/manifest_test.cpp LIBS setupresources)
add_dependencies(wine_manifest_test setup_stub)
target_compile_definitions(wine_manifest_test PRIVATE QX_SETUP_STUB="Z:$<TARGET_FILE:setup_stub>")

# Every dialog and the setup screen at 96, 144 and 192 DPI, each DPI in a run of its own.
add_wine_test(wine_dpi_layout_test ui/dpi_layout_test.cpp LIBS setupresources)
