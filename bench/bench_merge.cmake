# bench_merge: parse, overlap check and merge of two S-record files of many blocks (3 MiB of
# 32-byte records in descending address order, written with srec_cat; 1,000,000 empty
# records); prints the best seconds of each step per file.
find_program(SREC_CAT_EXECUTABLE srec_cat)
if(SREC_CAT_EXECUTABLE)
  add_executable(bench_merge ${CMAKE_CURRENT_LIST_DIR}/bench_merge.cpp)
  target_link_libraries(bench_merge PRIVATE flasher_engine)
  target_compile_definitions(bench_merge PRIVATE SREC_CAT_PATH="${SREC_CAT_EXECUTABLE}")
endif()
