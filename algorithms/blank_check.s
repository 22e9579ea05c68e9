# Blank-check algorithm: looks for the first doubleword of a flash range that is not all ones.
#
# Parameters: word 0 start address, word 1 size in bytes. Result in r3: 0 blank, 0x100 start or
# size not a multiple of 8, 0x200 range outside the flash array, 0x600 not blank; then word 2
# holds the first non-blank address, words 3 and 4 the high and the low word of its doubleword.
# The flash controller is not used.

    .include "variant.inc"
    .include "flash.inc"

    ALGORITHM_FRAME blank_check

    .text
blank_check:
    LOAD32 r30, PARAMS
    lwz   r4, PARAM_WORD0(r30)      # start
    lwz   r5, PARAM_WORD1(r30)      # size
    CHECK_FLASH_RANGE r4, r5

    srwi. r7, r5, 3
    li    r3, ALG_OK
    beq   exit                      # empty range: blank
    mtctr r7
next_doubleword:
    lwz   r10, 0(r4)
    lwz   r11, 4(r4)
    and   r12, r10, r11
    cmpwi r12, -1
    bne   not_blank
    addi  r4, r4, 8
    bdnz  next_doubleword
    RETURN ALG_OK

not_blank:
    stw   r4, BLANK_OUT_ADDRESS(r30)
    stw   r10, BLANK_OUT_HIGH(r30)
    stw   r11, BLANK_OUT_LOW(r30)
    RETURN ALG_NOT_BLANK

    PART_TABLE
    IDENT
