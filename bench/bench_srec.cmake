# bench_srec FILE: S-record parse speed in MiB of text per second.
add_executable(bench_srec ${CMAKE_CURRENT_LIST_DIR}/bench_srec.cpp)
target_link_libraries(bench_srec PRIVATE flasher_image)
