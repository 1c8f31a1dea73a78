kelvane_add_fuzzer(torcalc_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/torcalc_fuzz.cpp LIBS model)
