# The packed setups driven end to end as a person would (the cases' scripts: tests/e2e).
# The end-to-end driver: starts a setup, answers its dialogs, checks how it ends.
set(QX_E2E_DIR ${PROJECT_SOURCE_DIR}/tests/e2e)
add_executable(e2e_driver ${QX_E2E_DIR}/driver.cpp)
target_include_directories(e2e_driver PRIVATE ${PROJECT_SOURCE_DIR})

# Setups of test products with other flags, packed with the sample product's programs.
set(QX_E2E_PROGRAMS
  $<TARGET_FILE:qxtarv>=qxtarv.exe $<TARGET_FILE:qxtarvr>=qxtarvr.exe
  $<TARGET_FILE:qxtarvh>=qxtarvh.exe $<TARGET_FILE:brnq>=brnq.exe)
function(add_test_setup name flags title)
  add_library(${name}_product STATIC ${QX_E2E_DIR}/test_product.cpp)
  target_compile_options(${name}_product PRIVATE ${QX_ENGINE_FLAGS})
  target_compile_definitions(${name}_product PRIVATE QX_TEST_FLAGS=${flags} "QX_TEST_TITLE=\"${title}\"")
  target_link_libraries(${name}_product PUBLIC setupengine)
  add_executable(${name}_stub WIN32 ${PROJECT_SOURCE_DIR}/setup/entry.cpp ${PROJECT_SOURCE_DIR}/support/nocrt.cpp)
  target_compile_options(${name}_stub PRIVATE ${QX_ENGINE_FLAGS})
  target_link_libraries(${name}_stub PRIVATE ${name}_product setupengine setupresources gcc)
  target_link_options(${name}_stub PRIVATE -nostdlib -nostartfiles -Wl,-e,_SetupEntry -Wl,--gc-sections -s
      -Wl,--dynamicbase -Wl,--nxcompat)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}_setup.exe)
  add_custom_command(OUTPUT ${output}
    COMMAND ${QX_PACK} --method deflate --stub $<TARGET_FILE:${name}_stub> --out ${output} ${QX_E2E_PROGRAMS}
    DEPENDS ${QX_PACK} ${name}_stub qxtarv qxtarvr qxtarvh brnq
    VERBATIM)
  add_custom_target(${name}_setup ALL DEPENDS ${output})
endfunction()
# The sample product's stub with the kill points of tests/e2e/kill_point_seam.cpp in place of
# the shipped ones that do nothing: the killed runs' cases pack their setups with it.
add_executable(kill_point_stub WIN32 ${PROJECT_SOURCE_DIR}/setup/entry.cpp ${PROJECT_SOURCE_DIR}/support/nocrt.cpp
    ${QX_E2E_DIR}/kill_point_seam.cpp)
target_compile_options(kill_point_stub PRIVATE ${QX_ENGINE_FLAGS})
target_link_libraries(kill_point_stub PRIVATE qxtarv_product setupengine setupresources gcc)
target_link_options(kill_point_stub PRIVATE -nostdlib -nostartfiles -Wl,-e,_SetupEntry -Wl,--gc-sections -s
    -Wl,--dynamicbase -Wl,--nxcompat -Wl,--large-address-aware -Wl,-T,${PROJECT_SOURCE_DIR}/setup/stub.ld)

add_test_setup(plain 0 "QX Tarv Plain Edition")
add_test_setup(desktop 2 "QX Tarv Desktop Edition")
add_test_setup(addon 16 "QX Tarv Add-on")

# One ctest test per case, each in its own fresh prefix, so they run in parallel. A case's
# script finds the build's programs in e2e_paths.sh (written below) and gets its own options.
function(add_install_case test script)
  add_wine_script_test(e2e_${test} ${QX_E2E_DIR}/${script}.sh ${ARGN})
endfunction()
add_install_case(first_install first_install)
add_install_case(second_run second_run)
add_install_case(hung_window hung_window)
add_install_case(service_never_stops service_never_stops)
add_install_case(nothing_accepted nothing_accepted)
add_install_case(install_folders install_folders)
add_install_case(folder_swaps folder_swaps)
add_install_case(planted_contents planted_contents)
add_install_case(leftovers leftovers)
add_install_case(foreign_block foreign_block)
add_install_case(failed_copy failed_copy)
add_install_case(failed_service failed_service)
add_install_case(failed_entry failed_entry)
foreach(kind shortcuts values file_type)
  add_install_case(failed_steps_${kind} failed_steps --kind ${kind})
endforeach()
# The copy meets a full disk: D: is a small file system the test mounts (root needed).
add_install_case(full_disk full_disk)
set_tests_properties(e2e_full_disk PROPERTIES TIMEOUT 600)  # eleven runs of the setup
add_install_case(uninstall_during_copy uninstall_during_copy)
# Setups killed at each journal record from the service's on, and at each step of the commit.
foreach(part first reinstall commit)
  add_install_case(killed_runs_${part} killed_runs --part ${part})
endforeach()
set_tests_properties(e2e_killed_runs_first e2e_killed_runs_reinstall PROPERTIES TIMEOUT 1200)
add_install_case(uninstall uninstall)
add_install_case(uninstall_running uninstall_running)
add_install_case(install_after_uninstall install_after_uninstall)
foreach(version win98 nt40 win2k winxp win10)
  add_install_case(windows_${version} windows_version --version ${version})
endforeach()
add_install_case(flags_0 other_flags --setup plain --title "QX Tarv Plain Edition" --flags 0)
add_install_case(flags_2 other_flags --setup desktop --title "QX Tarv Desktop Edition" --flags 2)
add_install_case(add_on add_on)
add_install_case(earlier_install earlier_install)
add_install_case(signed_setup signed_setup)

# The sample programs packed the default way, each the smallest it can be: LZMA after the x86
# filter; beside them a text that is smallest in plain LZMA and one, short, that is smallest in
# Deflate. The first install and a failing copy run on it as on the sample setup. Segments of
# 46,000 bytes make the uninstaller, the largest program, a chain of three (as a large file is).
set(QX_LZMA_SETUP ${CMAKE_CURRENT_BINARY_DIR}/lzma_setup/setup.exe)
add_custom_command(OUTPUT ${QX_LZMA_SETUP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/lzma_setup
  COMMAND ${CMAKE_COMMAND} -E env QXPACK_LZMA_SEGMENT_SIZE=46000 ${QX_PACK} --stub $<TARGET_FILE:setup_stub> --out ${QX_LZMA_SETUP}
    $<TARGET_FILE:qxtarv>=qxtarv.exe $<TARGET_FILE:qxtarvr>=qxtarvr.exe $<TARGET_FILE:qxtarvh>=qxtarvh.exe
    ${PROJECT_SOURCE_DIR}/tests/native/tools/qxpack_test.cpp=source.txt ${PROJECT_SOURCE_DIR}/tests/wine/install/short_text.txt=readme.txt
    $<TARGET_FILE:brnq>=brnq.exe
  DEPENDS ${QX_PACK} setup_stub qxtarv qxtarvr qxtarvh brnq ${PROJECT_SOURCE_DIR}/tests/native/tools/qxpack_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/wine/install/short_text.txt
  VERBATIM)
add_custom_target(lzma_setup ALL DEPENDS ${QX_LZMA_SETUP})
foreach(script first_install failed_copy)
  add_install_case(lzma_${script} ${script} --setup lzma)
endforeach()

# A product of a few hundred MB, packed by the test itself, installed while another program
# watches whether the setup answers.
add_executable(e2e_answer_watch ${QX_E2E_DIR}/answer_watch.cpp)
target_include_directories(e2e_answer_watch PRIVATE ${PROJECT_SOURCE_DIR})
# A large product's copy cancelled, closed, logged off and killed part-way.
add_install_case(stopped_copy stopped_copy)
set_tests_properties(e2e_stopped_copy PROPERTIES TIMEOUT 1200)
add_install_case(large_product large_product)
add_install_case(large_product_lzma large_product --method smallest)

# Deployment without a person: one case of the table per test, each in a fresh prefix.
foreach(case quiet_install quiet_default_log quiet_reinstall passive corrupt bare_stub unknown_option log_refused
    folder_link second_setup full_disk declined interactive help quiet_uninstall)
  add_install_case(deploy_${case} deployment --case-name ${case})
endforeach()
add_install_case(deploy_eight_at_once eight_at_once)
# The log and the lock against what an ordinary user plants first.
foreach(case hard_link_default symbolic_link_default held_default hard_link_option symbolic_link_option held_option
    refused_paths squatted_lock squatted_folder two_setups)
  add_install_case(log_lock_${case} log_and_lock --case-name ${case})
endforeach()
# The data folder: one that was there before, given or confirmed, and one the install makes.
foreach(case foreign_quiet foreign_dialog own_folder)
  add_install_case(data_folder_${case} data_folder --case-name ${case})
endforeach()
# Eight prefixes, installed together and then each looked at: more than a case's usual time.
set_tests_properties(e2e_deploy_eight_at_once PROPERTIES TIMEOUT 900)

# The build's programs by name, for the cases' scripts (tests/e2e/lib.sh reads it).
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/e2e_paths.sh CONTENT "# The programs of the end-to-end cases, written by tests/wine/e2e.cmake.
sample_setup='${CMAKE_BINARY_DIR}/setup.exe'
lzma_setup='${QX_LZMA_SETUP}'
plain_setup='${CMAKE_CURRENT_BINARY_DIR}/plain_setup.exe'
desktop_setup='${CMAKE_CURRENT_BINARY_DIR}/desktop_setup.exe'
addon_setup='${CMAKE_CURRENT_BINARY_DIR}/addon_setup.exe'
driver='$<TARGET_FILE:e2e_driver>'
answer_watch='$<TARGET_FILE:e2e_answer_watch>'
main_program='$<TARGET_FILE:qxtarv>'
help_program='$<TARGET_FILE:qxtarvh>'
service_program='$<TARGET_FILE:qxtarvr>'
uninstaller_program='$<TARGET_FILE:brnq>'
setup_stub='$<TARGET_FILE:setup_stub>'
kill_point_stub='$<TARGET_FILE:kill_point_stub>'
qxpack='${QX_PACK}'
")
