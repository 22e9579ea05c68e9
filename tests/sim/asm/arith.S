# Integer arithmetic, carries and a recorded form.
    li      r3, 100
    addi    r4, r3, -1
    lis     r5, 0x1234
    addis   r6, r5, 1
    add     r7, r3, r4
    subf    r8, r4, r3
    neg     r9, r3
    mullw   r10, r3, r4
    li      r11, 7
    divwu   r12, r10, r11
    li      r13, -9
    li      r14, 2
    divw    r15, r13, r14
    mulli   r16, r3, -3
    li      r17, -1
    addic   r18, r17, 1
    addze   r19, r3
    subfic  r20, r3, 50
    lis     r21, 0x8000
    addc    r22, r21, r21
    adde    r23, r3, r3
    mulhwu  r24, r5, r5
    subf.   r25, r3, r3
    mfcr    r26
    lis     r27, 0x7fff
    ori     r27, r27, 0xffff
    addo    r28, r27, r27
    mfxer   r29
