# The simulated VRK81xx board: one shared library, so that a process has one board whether
# the stand-in cable libraries or the tests loaded it.
add_library(vrksim SHARED
  ${CMAKE_CURRENT_LIST_DIR}/board.cpp
  ${CMAKE_CURRENT_LIST_DIR}/board_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flash_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testing.cpp)
target_include_directories(vrksim PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vrksim PUBLIC Threads::Threads)
set_target_properties(vrksim PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${FLASHER_LIB_DIR}
  RUNTIME_OUTPUT_DIRECTORY ${FLASHER_LIB_DIR})
# Every test of the tool clocks the board millions of times: optimise it even in builds
# configured without a build type.
if(NOT CMAKE_BUILD_TYPE)
  target_compile_options(vrksim PRIVATE -O2)
endif()
