# The privilege subsystem: the administrator test and the logon against users that Wine
# cannot play (the fakes go into the setup's own security tables), the logon dialog driven as
# a person would, and the access grants on real folders.
add_wine_test(wine_privileges_test privileges/admin_test.cpp privileges/logon_dialog_test.cpp privileges/fake_accounts.cpp
    privileges/access_test.cpp
    LIBS setupresources)
target_include_directories(wine_privileges_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/privileges)
target_compile_features(wine_privileges_test PRIVATE cxx_std_20)
