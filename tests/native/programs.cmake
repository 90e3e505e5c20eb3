# The sample product's programs: the uninstaller's name and what it may remove.
add_native_test(programs_uninstaller_name_test programs/uninstaller_name_test.cpp LIBS qx_removal_rules_checked)
add_native_test(programs_removal_rules_test programs/removal_rules_test.cpp LIBS qx_removal_rules_checked)
