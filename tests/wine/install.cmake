# The install under Wine: shell folders, shortcuts, the file type and the service against
# the real system, then the packed setups driven end to end as a person would.
add_wine_test(wine_integration_test install/integration_test.cpp LIBS setupresources ole32 uuid shlwapi)
