# The spine under Wine: the message box, dialog support and start-up.
add_wine_test(wine_message_box_test spine/message_box_test.cpp LIBS setupresources)
# Only what the box needs is linked, not the whole engine behind the module handle.
target_link_options(wine_message_box_test PRIVATE -Wl,--gc-sections)

# A good setup's window, started in this process with a payload of the test's own.
add_wine_test(wine_setup_window_test spine/setup_window_test.cpp LIBS qxtarv_product setupresources)
