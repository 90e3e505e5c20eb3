# The sample product's programs under Wine: the service on both roads, the main and help
# windows, and the uninstaller against an installation laid down as the setup leaves it.
set(QX_PROGRAMS_DIR "Z:${CMAKE_BINARY_DIR}/programs")

add_wine_test(wine_programs_service_test programs/service_test.cpp)
target_compile_definitions(wine_programs_service_test PRIVATE QX_PROGRAMS_DIR="${QX_PROGRAMS_DIR}")
add_dependencies(wine_programs_service_test qxtarvr)
add_wine_script_test(wine_programs_hidden_process_test ${CMAKE_CURRENT_SOURCE_DIR}/programs/hidden_process.sh
    $<TARGET_FILE:wine_programs_service_test>)
add_wine_script_test(wine_programs_service_link_test ${CMAKE_CURRENT_SOURCE_DIR}/programs/service_link.sh
    $<TARGET_FILE:wine_programs_service_test>)

# The uninstaller end to end: a fixture lays down an installation as the setup does and
# drives the dialogs; the script compares the registry and the files before and after.
add_executable(wine_programs_uninstall_fixture programs/uninstall_fixture.cpp
    ${PROJECT_SOURCE_DIR}/core/uninstaller_name.cpp ${PROJECT_SOURCE_DIR}/support/text.cpp)
target_include_directories(wine_programs_uninstall_fixture PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(wine_programs_uninstall_fixture PRIVATE QX_PROGRAMS_DIR="${QX_PROGRAMS_DIR}")
target_link_libraries(wine_programs_uninstall_fixture PRIVATE ole32 uuid advapi32 user32)
add_dependencies(wine_programs_uninstall_fixture qxtarv qxtarvh qxtarvr brnq)
add_wine_script_test(wine_programs_uninstaller_test ${CMAKE_CURRENT_SOURCE_DIR}/programs/uninstaller_test.sh
    $<TARGET_FILE:wine_programs_uninstall_fixture>)

add_wine_test(wine_programs_windows_test programs/windows_test.cpp)
target_compile_definitions(wine_programs_windows_test PRIVATE QX_PROGRAMS_DIR="${QX_PROGRAMS_DIR}")
add_dependencies(wine_programs_windows_test qxtarv qxtarvh)

# The uninstaller's files and folders opened as themselves, on real folders.
add_wine_test(wine_programs_file_objects_test programs/file_objects_test.cpp
    ${PROJECT_SOURCE_DIR}/programs/brnq/file_objects.cpp)
target_include_directories(wine_programs_file_objects_test PRIVATE ${PROJECT_SOURCE_DIR})
