# The string and path helpers, and the temporary files' names, which the setup makes and it and
# the uninstaller clear away.
add_native_test(string_helpers_test support/string_helpers_test.cpp LIBS qx_text_checked)
add_native_test(temporary_names_test support/temporary_names_test.cpp LIBS qx_temporary_names_checked)
