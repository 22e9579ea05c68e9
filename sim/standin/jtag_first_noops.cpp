// Every entry point of the first name set as a harmless no-op returning 0; jtag_first_set.cpp
// replaces the ones the tool relies on.
#include "sim/standin/standin_exports.h"
#include "target/jtagio.h"

JTAGIO_FIRST_SET(STANDIN_NOOP)
JTAGIO_FIRST_SET_SCAN_ONLY(STANDIN_NOOP)
JTAGIO_FIRST_SET_TAIL(STANDIN_NOOP)
