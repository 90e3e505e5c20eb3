# The registry helpers and the Installed record, against the real registry.
add_wine_test(wine_registry_test core/registry_test.cpp install/fixture.cpp LIBS shlwapi)
target_link_options(wine_registry_test PRIVATE -Wl,--gc-sections)
# The log's file and the product's lock against real files, links and held names.
add_wine_test(wine_log_file_test core/log_file_test.cpp)
