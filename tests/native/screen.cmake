# The setup screen's arithmetic, the folder browser's text rules and the product's licence.
add_native_test(screen_native_test gradient_test.cpp folder_rules_test.cpp licence_text_test.cpp
    LIBS qx_ui_checked qx_licence_checked)

# How long the full-screen gradient takes to compute (a benchmark, not a test).
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(gradient_benchmark gradient_benchmark.cpp)
  target_link_libraries(gradient_benchmark PRIVATE qx_ui benchmark::benchmark_main)
endif()
