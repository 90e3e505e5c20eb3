# The packaging tool.
add_native_test(qxpack_test tools/qxpack_test.cpp LIBS qxpack_core_checked ZLIB::ZLIB)
target_compile_definitions(qxpack_test PRIVATE QXPACK_PATH="$<TARGET_FILE:qxpack>")
add_dependencies(qxpack_test qxpack)

# The source tree's layers, drawn from its includes: nothing includes upwards, no two modules
# include each other, the portable code has no Windows header.
add_test(NAME house_layers COMMAND python3 ${PROJECT_SOURCE_DIR}/tools/house.py)
set_tests_properties(house_layers PROPERTIES LABELS native)
