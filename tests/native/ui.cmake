# The setup screen's arithmetic and the folder browser's text rules.
add_native_test(screen_native_test ui/gradient_test.cpp ui/folder_rules_test.cpp LIBS qx_ui_checked)

# How long the full-screen gradient takes to compute (a benchmark, not a test).
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(gradient_benchmark ui/gradient_benchmark.cpp)
  target_link_libraries(gradient_benchmark PRIVATE qx_ui benchmark::benchmark_main)
endif()
