# The command line of the setup and of the uninstaller, and the install journal's records and
# the restart-time operations a setup clears.
add_native_test(command_line_test core/command_line_test.cpp LIBS qx_command_line_checked)
add_native_test(journal_record_test core/journal_record_test.cpp LIBS qx_journal_record_checked)
