// Every entry point of the second name set as a harmless no-op returning 0; jtag_second_set.cpp
// replaces the ones the tool relies on.
#include "sim/standin/standin_exports.h"
#include "target/jtagio.h"

JTAGIO_SECOND_SET(STANDIN_NOOP, STANDIN_NOOP)
