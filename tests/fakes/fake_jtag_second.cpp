// Recording fake of jtag_usb and jtag_pci: the second name set.
#include "target/jtagio.h"
#include "tests/fakes/fake_core.h"

JTAGIO_SECOND_SET(FAKE_EXPORT, FAKE_EXPORT)
