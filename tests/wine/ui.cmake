# The user interface under Wine: the setup screen on the display, the licence and the
# directories dialogs driven as a person would.
add_wine_test(wine_setup_screen_test ui/setup_screen_test.cpp LIBS setupresources)
add_wine_test(wine_licence_test ui/licence_test.cpp ${PROJECT_SOURCE_DIR}/product/qxtarv_licence.cpp
    LIBS setupresources)
add_wine_test(wine_directories_test ui/directories_test.cpp LIBS setupresources)

# How long the engine's x87 build of the gradient takes (run it by hand under Wine).
add_executable(gradient_timing ui/gradient_timing.cpp)
target_link_libraries(gradient_timing PRIVATE setupengine)

# The setup screen with one of its dialogs, for the documentation's screenshots.
add_executable(ui_showcase ui/showcase.cpp)
target_link_libraries(ui_showcase PRIVATE qxtarv_product setupengine setupresources)
