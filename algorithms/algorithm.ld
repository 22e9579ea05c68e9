/* Places a flash algorithm at the fixed addresses of the calling convention.
 * EXIT_ADDRESS is given on the linker command line (--defsym), one per operation. */
OUTPUT_FORMAT("elf32-powerpc")
OUTPUT_ARCH(powerpc)
ENTRY(entry)

SECTIONS
{
    .entry 0x40001000 : { KEEP(*(.entry)) }
    .exit EXIT_ADDRESS : { KEEP(*(.exit)) }
    .text : { *(.text) *(.rodata) }
    /DISCARD/ : { *(.comment) *(.note*) *(.gnu.attributes) }
}

ASSERT(entry == 0x40001004, "the entry must be at 0x40001004")
ASSERT(exit == EXIT_ADDRESS, "the exit must be at the operation's exit address")
ASSERT(ADDR(.text) + SIZEOF(.text) <= 0x40006000, "the code must end below the stack")
