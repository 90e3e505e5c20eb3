# Putting files in place: the payload's entries written to real files, the journal and its
# undo, and the sample setups' payloads against the programs packed into them.
set(QX_EXTRACTION_FIXTURE install/fixture.cpp)
add_wine_test(wine_extraction_test install/extraction_test.cpp ${QX_EXTRACTION_FIXTURE} LIBS setupresources shlwapi z)
add_wine_test(wine_journal_test install/journal_test.cpp ${QX_EXTRACTION_FIXTURE} LIBS shlwapi)
# The sample setup's payload against the programs that were packed into it.
add_wine_test(wine_sample_extraction_test install/sample_setup_test.cpp ${QX_EXTRACTION_FIXTURE}
    LIBS qxtarv_product setupresources shlwapi)
add_dependencies(wine_sample_extraction_test sample_setup)
target_compile_definitions(wine_sample_extraction_test PRIVATE
    QX_SAMPLE_SETUP="Z:${CMAKE_BINARY_DIR}/setup.exe"
    QX_INPUT_QXTARV="Z:$<TARGET_FILE:qxtarv>" QX_INPUT_QXTARVR="Z:$<TARGET_FILE:qxtarvr>"
    QX_INPUT_QXTARVH="Z:$<TARGET_FILE:qxtarvh>" QX_INPUT_BRNQ="Z:$<TARGET_FILE:brnq>")
# A setup of the same programs packed the default way, in LZMA (tests/wine/e2e.cmake).
add_wine_test(wine_lzma_extraction_test install/lzma_setup_test.cpp ${QX_EXTRACTION_FIXTURE} LIBS setupresources shlwapi)
add_dependencies(wine_lzma_extraction_test lzma_setup)
target_compile_definitions(wine_lzma_extraction_test PRIVATE
    QX_LZMA_SETUP="Z:${CMAKE_BINARY_DIR}/tests/wine/lzma_setup/setup.exe" QX_INPUT_README="Z:${PROJECT_SOURCE_DIR}/tests/wine/install/short_text.txt"
    QX_INPUT_SOURCE="Z:${PROJECT_SOURCE_DIR}/tests/native/tools/qxpack_test.cpp"
    QX_INPUT_QXTARV="Z:$<TARGET_FILE:qxtarv>" QX_INPUT_QXTARVR="Z:$<TARGET_FILE:qxtarvr>"
    QX_INPUT_QXTARVH="Z:$<TARGET_FILE:qxtarvh>" QX_INPUT_BRNQ="Z:$<TARGET_FILE:brnq>")

# Only what the tests reach is linked: the rest of the engine need not be complete.
foreach(test wine_journal_test wine_extraction_test wine_sample_extraction_test wine_lzma_extraction_test)
  target_link_options(${test} PRIVATE -Wl,--gc-sections)
endforeach()

# A disk that fills up mid-write: the extraction test on a small drive of its own.
add_wine_script_test(wine_extraction_disk_full_test ${CMAKE_CURRENT_SOURCE_DIR}/install/disk_full.sh
    $<TARGET_FILE:wine_extraction_test>)
set_tests_properties(wine_extraction_disk_full_test PROPERTIES SKIP_RETURN_CODE 77)
