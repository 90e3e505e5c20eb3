# The privilege subsystem: the administrator test and the logon against users that Wine
# cannot play (the fakes go into the setup's own security tables), the logon dialog driven as
# a person would, and the access grants on real folders.
add_wine_test(wine_privileges_test privileges/admin_test.cpp privileges/access_test.cpp privileges/folder_security_test.cpp
    privileges/fake_accounts.cpp
    LIBS setupresources)
add_wine_test(wine_privileges_logon_test privileges/logon_dialog_test.cpp privileges/fake_accounts.cpp
    LIBS setupresources KEYBOARD_FOCUS)
foreach(test wine_privileges_test wine_privileges_logon_test)
  target_include_directories(${test} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/privileges)
  target_compile_features(${test} PRIVATE cxx_std_20)
endforeach()

# The version answers, the SSPI library and logon road, and an administrator's pass without a
# dialog, each in a prefix set to one Windows version.
add_executable(wine_privileges_version_test privileges/version_test.cpp privileges/fake_accounts.cpp)
target_link_libraries(wine_privileges_version_test PRIVATE setupengine setupresources gtest gtest_main)
target_include_directories(wine_privileges_version_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/privileges)
foreach(version win98 nt40 win2k winxp win7)
  add_wine_script_test(wine_privileges_version_${version} ${CMAKE_CURRENT_SOURCE_DIR}/privileges/windows_version.sh
      ${version} $<TARGET_FILE:wine_privileges_version_test>)
endforeach()

# Libraries that stand for systems lacking a security or service function: each exports one
# stub under the names it offers.
foreach(stub advapi_without_getace sspi_required_only sspi_without_freecontextbuffer advapi_services_nt40
    advapi_services_without_deleteservice)
  add_library(${stub} SHARED privileges/stub_libraries/stub.cpp privileges/stub_libraries/${stub}.def)
  set_target_properties(${stub} PROPERTIES PREFIX "")
  add_dependencies(wine_privileges_test ${stub})
endforeach()

# A library planted beside the setup is not the one the setup loads.
add_executable(wine_privileges_planted_test privileges/planted_library_test.cpp)
target_link_libraries(wine_privileges_planted_test PRIVATE setupengine setupresources gtest gtest_main)
add_dependencies(wine_privileges_planted_test sspi_required_only)
add_wine_script_test(wine_privileges_planted_library ${CMAKE_CURRENT_SOURCE_DIR}/privileges/planted_library.sh
    $<TARGET_FILE:wine_privileges_planted_test> $<TARGET_FILE:sspi_required_only>)

# An unattended install without administrator rights: nobody to log on.
add_wine_test(wine_privileges_unattended_test privileges/unattended_logon_test.cpp privileges/fake_accounts.cpp
    LIBS qxtarv_product setupresources)
target_include_directories(wine_privileges_unattended_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/privileges)
target_compile_features(wine_privileges_unattended_test PRIVATE cxx_std_20)

# After the logon the install goes on in a second process, closed to the user who started it.
add_wine_test(wine_privileges_process_test privileges/administrator_process_test.cpp privileges/fake_accounts.cpp
    LIBS qxtarv_product setupresources)
target_include_directories(wine_privileges_process_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/privileges)
target_compile_features(wine_privileges_process_test PRIVATE cxx_std_20)
