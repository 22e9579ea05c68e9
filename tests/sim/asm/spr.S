# Moves to and from special registers, MSR and the synchronising instructions.
    li      r3, 0x1234
    mtlr    r3
    mflr    r4
    li      r5, 77
    mtctr   r5
    mfctr   r6
    lis     r7, 0x2000
    mtxer   r7
    mfxer   r8
    li      r9, 0x55
    mtspr   272, r9
    mfspr   r10, 272
    mfmsr   r11
    li      r12, 0x200
    mtmsr   r12
    mfmsr   r13
    sync
    isync
    msync
    mbar
    nop
    mtspr   63, r3
    mfspr   r14, 63
    mtspr   415, r5
    mfspr   r15, 415
