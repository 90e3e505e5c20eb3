# The user interface under Wine: the setup screen on the display, the licence and the
# directories dialogs driven as a person would.
add_wine_test(wine_setup_screen_test ui/setup_screen_test.cpp LIBS setupresources)
add_wine_test(wine_licence_test ui/licence_test.cpp ${PROJECT_SOURCE_DIR}/product/qxtarv_licence.cpp
    LIBS setupresources)
add_wine_test(wine_directories_test ui/directories_test.cpp LIBS setupresources)
