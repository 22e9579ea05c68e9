# Logical operations, sign extension and leading zeros.
    li      r3, 0x0F0F
    lis     r4, 0xFF00
    ori     r4, r4, 0x00FF
    and     r5, r3, r4
    or      r6, r3, r4
    xor     r7, r3, r4
    nor     r8, r3, r4
    andc    r9, r4, r3
    oris    r10, r3, 0xABCD
    andi.   r11, r4, 0xF0F0
    xori    r12, r3, 0xFFFF
    xoris   r13, r3, 0x8000
    nand    r14, r3, r3
    eqv     r15, r3, r4
    li      r16, 0x80
    extsb   r17, r16
    li      r18, 0
    ori     r18, r18, 0x8001
    extsh   r19, r18
    cntlzw  r20, r3
    orc     r21, r3, r4
    mr      r22, r4
    not     r23, r3
    mfcr    r24
    andis.  r25, r4, 0x00FF
    mfcr    r26
