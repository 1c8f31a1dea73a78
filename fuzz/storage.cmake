kelvane_add_fuzzer(storage_fuzz_document SOURCES ${CMAKE_CURRENT_LIST_DIR}/storage_fuzz_document.cpp LIBS storage)
kelvane_add_fuzzer(storage_fuzz_dictionary SOURCES ${CMAKE_CURRENT_LIST_DIR}/storage_fuzz_dictionary.cpp LIBS storage)
kelvane_add_fuzzer(storage_fuzz_cipher SOURCES ${CMAKE_CURRENT_LIST_DIR}/storage_fuzz_cipher.cpp LIBS storage)
