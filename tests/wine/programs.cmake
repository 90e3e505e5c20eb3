# The sample product's programs under Wine: the service on both roads, the main and help
# windows, and the uninstaller against an installation laid down as the setup leaves it.
set(QX_PROGRAMS_DIR "Z:${CMAKE_BINARY_DIR}/programs")

add_wine_test(wine_programs_service_test programs/service_test.cpp)
target_compile_definitions(wine_programs_service_test PRIVATE QX_PROGRAMS_DIR="${QX_PROGRAMS_DIR}")
add_dependencies(wine_programs_service_test qxtarvr)
add_wine_script_test(wine_programs_hidden_process_test ${CMAKE_CURRENT_SOURCE_DIR}/programs/hidden_process.sh
    $<TARGET_FILE:wine_programs_service_test>)
