# bench_operations: an upload of 2 MiB (the engine's read walk, as the Upload window reads)
# and a blank check of 2 MiB on the default simulated part over each cable; prints TCK
# clocks, USB transactions and wall seconds. It links the engine alone, no window. The
# stand-in cable libraries are found next to vrksim (the run path).
if(TARGET flasher_engine AND TARGET flasher_standins AND TARGET flash_algorithms)
  add_executable(bench_operations ${CMAKE_CURRENT_LIST_DIR}/bench_operations.cpp)
  target_link_libraries(bench_operations PRIVATE flasher_engine vrksim)
  target_compile_definitions(bench_operations PRIVATE FLASHER_ALGO_DIR="${FLASHER_ALGO_DIR}")
  set_target_properties(bench_operations PROPERTIES BUILD_RPATH ${FLASHER_LIB_DIR})
  add_dependencies(bench_operations flasher_standins flash_algorithms)
endif()
