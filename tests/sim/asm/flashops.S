# Erase low block 0 and program the doubleword r20:r21 at address 8 through the flash
# controller. Result in r3: 0 done, 0x500 erase failed, 0x400 program failed.
    lis     r10, 0xC3F8
    ori     r10, r10, 0x8000
    lis     r11, 0xA1A1
    ori     r11, r11, 0x1111
    stw     r11, 4(r10)
    li      r12, 0
    stw     r12, 4(r10)
    lis     r11, 0xC3C3
    ori     r11, r11, 0x3333
    stw     r11, 12(r10)
    stw     r12, 12(r10)
    li      r12, 1
    stw     r12, 16(r10)
    li      r12, 4
    stw     r12, 0(r10)
    li      r13, 0
    stw     r12, 0(r13)
    li      r12, 5
    stw     r12, 0(r10)
1:  lwz     r14, 0(r10)
    andi.   r14, r14, 0x400
    beq     1b
    lwz     r14, 0(r10)
    andi.   r15, r14, 0x200
    li      r3, 0x500
    beq     fail
    li      r12, 4
    stw     r12, 0(r10)
    li      r12, 0
    stw     r12, 0(r10)
    li      r12, 0x10
    stw     r12, 0(r10)
    li      r13, 8
    stw     r20, 0(r13)
    stw     r21, 4(r13)
    li      r12, 0x11
    stw     r12, 0(r10)
2:  lwz     r14, 0(r10)
    andi.   r14, r14, 0x400
    beq     2b
    lwz     r14, 0(r10)
    andi.   r15, r14, 0x200
    li      r3, 0x400
    beq     fail
    li      r12, 0x10
    stw     r12, 0(r10)
    li      r12, 0
    stw     r12, 0(r10)
    li      r3, 0
fail:
    nop
