# The start-up spine's portable modules and the packaging tool.
add_native_test(string_helpers_test string_helpers_test.cpp LIBS qx_text_checked)
add_native_test(md5_test md5_test.cpp LIBS qx_payload_checked)
add_native_test(payload_layout_test payload_layout_test.cpp LIBS qx_payload_checked)
add_native_test(qxpack_test qxpack_test.cpp LIBS qxpack_core_checked ZLIB::ZLIB)
target_compile_definitions(qxpack_test PRIVATE QXPACK_PATH="$<TARGET_FILE:qxpack>")
add_dependencies(qxpack_test qxpack)
# Which install folders the setup may close to users or open to them.
add_native_test(folder_nesting_test folder_nesting_test.cpp LIBS qx_folder_nesting_checked)
# The temporary files' names, which the setup makes and it and the uninstaller clear away.
add_native_test(temporary_names_test temporary_names_test.cpp LIBS qx_temporary_names_checked)
# The install journal's records and the restart-time operations a setup clears.
add_native_test(journal_record_test journal_record_test.cpp LIBS qx_journal_record_checked)
# The command line of the setup and of the uninstaller.
add_native_test(command_line_test command_line_test.cpp LIBS qx_command_line_checked)
