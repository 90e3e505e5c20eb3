# The setup program itself: its window and start-up.
# A good setup's window, started in this process with a payload of the test's own.
add_wine_test(wine_setup_window_test setup/setup_window_test.cpp LIBS qxtarv_product setupresources)

# The two start-up failures, seen from a second program as a person would see them: the bare
# stub (no payload), the sample setup with one payload byte changed, and the LZMA setup with
# a method unknown to the setup in its method table.
add_executable(box_watcher setup/box_watcher.cpp)
target_include_directories(box_watcher PRIVATE ${PROJECT_SOURCE_DIR})
add_wine_script_test(wine_startup_failures_test ${CMAKE_CURRENT_SOURCE_DIR}/setup/startup_failures.sh
    $<TARGET_FILE:setup_stub> ${CMAKE_BINARY_DIR}/setup.exe $<TARGET_FILE:box_watcher>
    ${CMAKE_BINARY_DIR}/tests/wine/lzma_setup/setup.exe)

# The libraries the stub imports: none that only a late step needs (no Wine needed).
add_test(NAME stub_imports_test COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/setup/stub_imports.sh ${CMAKE_OBJDUMP}
    $<TARGET_FILE:setup_stub>)
