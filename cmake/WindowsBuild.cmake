# Windows side, cross-compiled with mingw-w64 for i686; tests run under Wine through the
# cross-compiling emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/wine-run)
set(QX_WINE_STATE ${CMAKE_BINARY_DIR}/wine)
set(QX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

add_compile_options(-Wall -Wextra -Wno-cast-function-type -Wno-missing-field-initializers)
add_link_options(-static)

# The same programs from any build of the same sources: no link time stamp, and no build
# folder in what the compiler writes (__FILE__, debug information).
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
add_link_options(-Wl,--no-insert-timestamp)

# The setup engine: no exceptions, no RTTI, no C runtime, small code. No -fdata-sections:
# for PE targets it puts zero-initialised variables into .data, where they take file bytes.
# The stack is kept aligned to 4 bytes, all that Windows and x87 code need, and data to what
# the ABI asks, without the padding meant for vector code. -Oz costs the start nothing: the
# payload's digest runs as fast as with -Os, the gradient's fill faster.
#
# Arguments are pushed, not stored into a frame made for them: a push takes 1 to 5 bytes of
# code, a store 7 or 8. GCC only pushes when it does not probe the stack, so the engine is built
# without the probe, which only a frame of 4 KB or more needs: the guard page below the stack
# catches every smaller one. A larger frame (or one that grows at run time) is then an error,
# and the one file that has one gets its probe back (ui/CMakeLists.txt). No frame pointer
# either: nothing walks the stack by it (there are no unwind tables), and each function saves
# its push and moves.
set(QX_ENGINE_FLAGS -Oz -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
    -fno-stack-protector -ffunction-sections -fno-threadsafe-statics -mpreferred-stack-boundary=2
    -malign-data=abi -fomit-frame-pointer -mno-stack-arg-probe -mno-accumulate-outgoing-args
    -Werror=frame-larger-than=4000 -Werror=vla -Werror=alloca)

# Every Windows program: the engine's library, and the system libraries it imports.
# These are the DLLs the system loads from its own directory. shell32 and ole32 are loaded
# when first needed (support/shell_functions.h).
set(QX_SYSTEM_LIBRARIES kernel32 user32 gdi32 comctl32 advapi32)

add_library(setupengine STATIC)
target_include_directories(setupengine PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(setupengine PRIVATE ${QX_ENGINE_FLAGS})
target_compile_definitions(setupengine PUBLIC WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0501 WINVER=0x0501
    _WIN32_IE=0x0501 NOMINMAX)
target_link_libraries(setupengine PUBLIC ${QX_SYSTEM_LIBRARIES})

# GoogleTest from Debian's source package, built with the cross compiler.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# One Xvfb display and one prepared Wine prefix for the whole test run.
add_test(NAME wine_environment_start COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-env start ${QX_WINE_STATE})
add_test(NAME wine_environment_stop COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-env stop ${QX_WINE_STATE})
set_tests_properties(wine_environment_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 180 LABELS wine)
set_tests_properties(wine_environment_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60 LABELS wine)
# The test prefixes share most of their files with the base prefix: no test may change it.
add_test(NAME wine_base_prefix_unchanged COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-env check ${QX_WINE_STATE})
set_tests_properties(wine_base_prefix_unchanged PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 300 LABELS wine)

# Environment every Wine test gets: the shared state directory (display, base prefix), its
# own name, from which tools/wine-run makes the test's own fresh prefix, and the program that
# waits for a new session's desktop.
function(qx_wine_test_properties name)
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED wine LABELS wine TIMEOUT 300
    ENVIRONMENT "QX_WINE_STATE=${QX_WINE_STATE};QX_WINE_TEST=${name};QX_SOURCE_DIR=${PROJECT_SOURCE_DIR};QX_BINARY_DIR=${CMAKE_BINARY_DIR};QX_DESKTOP_PROBE=$<TARGET_FILE:desktop_probe>")
endfunction()

# add_wine_test(NAME SOURCES... [LIBS libs...] [KEYBOARD_FOCUS]): a GoogleTest program run
# under Wine. KEYBOARD_FOCUS: the test looks at which control has the keyboard focus; the
# shared display gives the focus to one window at a time, so such a test runs alone.
function(add_wine_test name)
  cmake_parse_arguments(T "KEYBOARD_FOCUS" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE setupengine ${T_LIBS} gtest gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  qx_wine_test_properties(${name})
  if(T_KEYBOARD_FOCUS)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# add_wine_script_test(NAME SCRIPT args...): a shell script that drives Windows programs.
function(add_wine_script_test name script)
  add_test(NAME ${name} COMMAND bash ${script} ${ARGN})
  qx_wine_test_properties(${name})
endfunction()
