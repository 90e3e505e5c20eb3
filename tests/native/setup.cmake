# Which install folders the setup may close to users or open to them.
add_native_test(folder_nesting_test setup/folder_nesting_test.cpp LIBS qx_folder_nesting_checked)
