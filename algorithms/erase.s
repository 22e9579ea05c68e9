# Erase algorithm: erases the flash blocks selected by three masks in one operation.
#
# Parameters: word 0 low-block mask (bits 5..0), word 1 mid-block mask (bits 1..0), word 2
# high-block mask (bits 27..0), word 3 unused (0). Mask bits beyond those are ignored. Result in
# r3: 0 erased (or nothing selected), 0x10 other controller kind, 0x300 a high-voltage operation
# still running at the start, 0x500 the erase failed.
#
# The masks name physical blocks, so exactly the selected blocks are unlocked for the run; the
# locks are restored before the exit. With no block selected the flash is not touched.
#
# The build's variant.inc sets MODULE_KIND (1 or 2) and the file's identification text.

    .include "variant.inc"
    .include "flash.inc"

    ALGORITHM_FRAME erase

    .text
erase:
    LOAD32 r31, FLASH_REGS
    LOAD32 r30, PARAMS
    CHECK_MODULE_KIND
    CHECK_HV_IDLE r9

    lwz   r4, PARAM_WORD0(r30)
    andi. r4, r4, LOW_BLOCKS
    lwz   r5, PARAM_WORD1(r30)
    andi. r5, r5, MID_BLOCKS
    lwz   r6, PARAM_WORD2(r30)
    LOAD32 r9, HIGH_BLOCKS
    and   r6, r6, r9
    slwi  r7, r5, 16
    or    r7, r7, r4                # low/mid select: low in bits 5..0, mid in 17..16
    or.   r9, r7, r6
    li    r3, ALG_OK
    beq   exit                      # nothing selected

    # Unlock the selected blocks (primary and secondary locks), keep every other lock.
    SAVE_LOCKS
    LOAD32 r12, LOCK_ENABLE
    or    r13, r7, r12
    or    r14, r6, r12
    WRITE_LOCKS r13, r14

    MCR_SET MCR_ERS, r9
    stw   r7, FC_LMSR(r31)
    stw   r6, FC_HSR(r31)
    li    r9, 0
    stw   r9, 0(r9)                 # interlock write: address 0 is mapped in every layout
    msync
    MCR_SET MCR_EHV, r9
    WAIT_DONE r9, r10
    andi. r13, r9, MCR_PEG          # r13: 0 when the erase failed
    MCR_CLEAR MCR_EHV, r9, r10
    MCR_CLEAR MCR_ERS, r9, r10
    li    r9, 0
    stw   r9, FC_LMSR(r31)
    stw   r9, FC_HSR(r31)
    WRITE_LOCKS r12, r12            # restore the locks as they were at the start

    cmpwi r13, 0
    li    r3, ALG_OK
    bne   exit
    RETURN ALG_ERASE_FAILED

    IDENT
