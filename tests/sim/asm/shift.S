# Rotates with masks, shifts and the carry of the algebraic shifts.
    lis     r3, 0x1234
    ori     r3, r3, 0x5678
    rotlwi  r4, r3, 8
    slwi    r5, r3, 4
    srwi    r6, r3, 4
    clrlwi  r7, r3, 16
    rlwinm  r8, r3, 0, 24, 31
    extrwi  r9, r3, 8, 8
    li      r10, 0
    rlwimi  r10, r3, 16, 0, 15
    li      r11, 8
    slw     r12, r3, r11
    srw     r13, r3, r11
    li      r14, 40
    slw     r15, r3, r14
    lis     r16, 0x8000
    ori     r16, r16, 0x0010
    srawi   r17, r16, 5
    mfxer   r18
    li      r19, 33
    sraw    r20, r16, r19
    rlwnm   r21, r3, r11, 0, 31
    rotrwi  r22, r3, 8
    li      r23, 0x40
    srawi   r24, r23, 2
    mfxer   r25
    rlwinm. r26, r3, 0, 0, 3
    mfcr    r27
