# Program algorithm: writes a buffer of whole doublewords into the flash array.
#
# Parameters: word 0 first target address (multiple of 8), word 1 byte count (multiple of 8),
# word 2 buffer address. Result in r3: 0 programmed, 0x10 other controller kind, 0x100 address
# or count not a multiple of 8, 0x200 range outside the flash array, 0x300 a high-voltage
# operation still running at the start, 0x400 a doubleword failed (the doublewords before it
# stay programmed).
#
# The build's variant.inc sets MODULE_KIND (1 or 2: the controller generation the file is for)
# and the file's identification text.
#
# The target addresses are effective addresses: with the working blocks remapped through the
# MMU the physical block behind an address is not known here, so all array locks are opened
# for the run (only the addressed doublewords are written) and restored before the exit.

    .include "variant.inc"
    .include "flash.inc"

    ALGORITHM_FRAME program

    .text
program:
    LOAD32 r31, FLASH_REGS
    LOAD32 r30, PARAMS
    CHECK_MODULE_KIND

    lwz   r4, PARAM_WORD0(r30)      # target address
    lwz   r5, PARAM_WORD1(r30)      # byte count
    lwz   r6, PARAM_WORD2(r30)      # buffer
    CHECK_FLASH_RANGE r4, r5
    CHECK_HV_IDLE r9

    cmpwi r5, 0
    li    r3, ALG_OK
    beq   exit                      # nothing to program

    # Open the array locks, keeping the shadow-row lock and any other bit as found.
    SAVE_LOCKS
    LOAD32 r12, LOCK_ENABLE | LM_ARRAY_BLOCKS
    LOAD32 r13, LOCK_ENABLE | HIGH_BLOCKS
    WRITE_LOCKS r12, r13

    MCR_SET MCR_PGM, r9
    srwi  r7, r5, 3
    mtctr r7                        # doublewords to program
next_doubleword:
    lwz   r10, 0(r6)
    lwz   r11, 4(r6)
    stw   r10, 0(r4)                # interlock write
    stw   r11, 4(r4)
    msync
    MCR_SET MCR_EHV, r9
    WAIT_DONE r9, r12
    andi. r13, r9, MCR_PEG          # cr0: eq when the doubleword failed
    CLEAR_BITS r9, MCR_EHV, r12
    stw   r9, FC_MCR(r31)
    beq   program_failed
    addi  r4, r4, 8
    addi  r6, r6, 8
    bdnz  next_doubleword

    li    r3, ALG_OK
    b     leave_program_mode
program_failed:
    li    r3, ALG_PROGRAM_FAILED
leave_program_mode:
    MCR_CLEAR MCR_PGM, r9, r12
    LOAD32 r12, LOCK_ENABLE         # restore the locks as they were at the start
    WRITE_LOCKS r12, r12
    b     exit

    PART_TABLE
    IDENT
