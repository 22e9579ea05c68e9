// Every unitppcnexus entry point as a harmless no-op returning 0; pe_standin.cpp replaces
// the ones the tool relies on.
#include "sim/standin/standin_exports.h"
#include "target/unitppcnexus.h"

UNITPPCNEXUS_ENTRY_POINTS(STANDIN_NOOP)
