# 64-bit sums and differences through the carry, the extended forms and recorded overflow.
    li      r3, -1
    li      r4, 1
    li      r5, 1
    li      r6, 2
    addc    r7, r3, r5
    adde    r8, r4, r6
    li      r9, 0
    subfc   r10, r5, r9
    subfe   r11, r4, r8
    mfxer   r12
    addze   r13, r9
    addze   r14, r9
    addme   r15, r9
    addme   r16, r5
    subfze  r17, r9
    subfme  r18, r9
    subfme  r19, r3
    li      r20, 0
    mtxer   r20
    subfze  r21, r3
    mfxer   r22
    lis     r23, 0x8000
    nego    r24, r23
    mfxer   r25
    mtxer   r20
    subfo.  r26, r5, r23
    mfcr    r27
    mfxer   r28
