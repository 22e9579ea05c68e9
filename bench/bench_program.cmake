# bench_program: programs and verifies a 2 MiB image on the default simulated part over each
# cable and prints TCK clocks, USB transactions, algorithm runs, wall time and TCK per byte;
# then the same through the Program window (the whole program on the headless renderer) and
# the ratio of the two times.
# The stand-in cable libraries are found by name next to vrksim (the executable's run path).
if(TARGET flasher_ui AND TARGET flasher_standins AND TARGET flash_algorithms)
  add_executable(bench_program ${CMAKE_CURRENT_LIST_DIR}/bench_program.cpp)
  target_link_libraries(bench_program PRIVATE flasher_ui flasher_test_drivers vrksim)
  target_compile_definitions(bench_program PRIVATE FLASHER_ALGO_DIR="${FLASHER_ALGO_DIR}")
  set_target_properties(bench_program PROPERTIES BUILD_RPATH ${FLASHER_LIB_DIR})
  add_dependencies(bench_program flasher_standins flash_algorithms)
endif()
