# bench_sim: simulated TCK clocks per second while scanning Nexus word writes and reads.
add_executable(bench_sim ${CMAKE_CURRENT_LIST_DIR}/bench_sim.cpp)
target_link_libraries(bench_sim PRIVATE vrksim)
