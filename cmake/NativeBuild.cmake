# Native (Linux) side: portable modules twice, plain for tools and benchmarks and with
# AddressSanitizer and UBSan for the tests.
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(LIBLZMA REQUIRED IMPORTED_TARGET liblzma)
find_package(ZLIB REQUIRED)

set(QX_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
add_compile_options(-Wall -Wextra)

# add_portable_library(NAME SOURCES...): NAME for tools, NAME_checked for tests.
function(add_portable_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  add_library(${name}_checked STATIC ${ARGN})
  target_include_directories(${name}_checked PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name}_checked PUBLIC ${QX_SANITIZE_FLAGS})
  target_link_options(${name}_checked PUBLIC ${QX_SANITIZE_FLAGS})
endfunction()

# add_native_test(NAME SOURCES... LIBS libs...): a GoogleTest program over the checked libraries.
function(add_native_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QX_SANITIZE_FLAGS})
  target_link_options(${name} PRIVATE ${QX_SANITIZE_FLAGS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS native TIMEOUT 300)
endfunction()
