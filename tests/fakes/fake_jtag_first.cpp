// Recording fake of jtag_wig: the first name set with scan_only and the last four names.
#include "target/jtagio.h"
#include "tests/fakes/fake_core.h"

JTAGIO_FIRST_SET(FAKE_EXPORT)
JTAGIO_FIRST_SET_SCAN_ONLY(FAKE_EXPORT)
JTAGIO_FIRST_SET_TAIL(FAKE_EXPORT)
