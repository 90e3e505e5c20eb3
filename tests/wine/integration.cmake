# Shell folders, shortcuts, the file type and the service against the real system.
add_wine_test(wine_integration_test integration/integration_test.cpp LIBS setupresources ole32 uuid shlwapi)
add_dependencies(wine_integration_test advapi_services_nt40 advapi_services_without_deleteservice)
