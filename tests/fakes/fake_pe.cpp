// Recording fake of unitppcnexus: all 61 entry points.
#include "target/unitppcnexus.h"
#include "tests/fakes/fake_core.h"

UNITPPCNEXUS_ENTRY_POINTS(FAKE_EXPORT)
