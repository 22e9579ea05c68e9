# Carries, overflows and the division edge cases, with XER read after each step.
    li      r3, -1
    addic   r4, r3, 1
    mfxer   r5
    li      r6, 0
    addic   r7, r6, -1
    mfxer   r8
    subfic  r9, r6, 0
    mfxer   r10
    li      r11, 5
    subfic  r12, r11, 3
    mfxer   r13
    lis     r14, 0x8000
    li      r15, -1
    divwo   r16, r14, r15
    mfxer   r17
    li      r18, 0
    mtxer   r18
    divwuo  r19, r15, r18
    mfxer   r20
    mtxer   r18
    li      r21, -7
    li      r22, 2
    divw    r23, r21, r22
    divwu   r24, r21, r22
    lis     r25, 1
    mullwo  r26, r25, r25
    mfxer   r27
    mulhw   r28, r15, r22
    mulhwu  r29, r15, r22
    divwo   r30, r21, r22
    mfxer   r31
