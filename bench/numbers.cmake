kelvane_add_benchmark(bench_numbers SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_numbers.cpp LIBS common)
