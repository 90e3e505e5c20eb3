# The support helpers that need real folders: the link check, against a real link.
add_executable(wine_path_links_test support/path_links_test.cpp)
target_link_libraries(wine_path_links_test PRIVATE setupengine gtest gtest_main)
add_wine_script_test(wine_path_links ${CMAKE_CURRENT_SOURCE_DIR}/support/path_links.sh
    $<TARGET_FILE:wine_path_links_test>)
# The held program folder and folder identities, on real folders.
add_wine_test(wine_held_folder_test support/held_folder_test.cpp)
# The deletion of a key tree, on the real registry, a registry link in it.
add_wine_test(wine_registry_tree_test support/registry_tree_test.cpp)
