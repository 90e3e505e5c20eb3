# The sample product's licence text.
add_native_test(licence_text_test product/licence_text_test.cpp LIBS qx_licence_checked)
