kelvane_add_fuzzer(fuzz_numbers SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_numbers.cpp LIBS platform)
