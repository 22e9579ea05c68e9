# Load and reserve, then a conditional store that succeeds and reports it in CR0.
    lis     r3, 0x4000
    ori     r3, r3, 0x2000
    li      r4, 0x55
    stw     r4, 0(r3)
    lwarx   r5, 0, r3
    addi    r5, r5, 1
    stwcx.  r5, 0, r3
    mfcr    r6
    lwz     r7, 0(r3)
