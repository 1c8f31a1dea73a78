if(TARGET gamewindow)
    kelvane_add_benchmark(bench_windowgame SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_windowgame.cpp
                          LIBS gamewindow Qt6::Test)
endif()
