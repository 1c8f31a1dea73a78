kelvane_add_benchmark(bench_plot SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_plot.cpp LIBS plot)
