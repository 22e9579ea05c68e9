# Loads and stores of every width, update and indexed forms, multiple and byte-reversed.
    lis     r31, 0x4000
    ori     r31, r31, 0x2000
    lis     r3, 0x1122
    ori     r3, r3, 0x3344
    stw     r3, 0(r31)
    lwz     r4, 0(r31)
    lbz     r5, 1(r31)
    lhz     r6, 2(r31)
    li      r7, -2
    sth     r7, 4(r31)
    lha     r8, 4(r31)
    lhz     r9, 4(r31)
    li      r10, 0xAB
    stb     r10, 6(r31)
    stb     r10, 7(r31)
    lwz     r11, 4(r31)
    addi    r12, r31, 16
    stwu    r3, 4(r12)
    lwzu    r13, 0(r12)
    li      r14, 8
    stwx    r3, r31, r14
    lwzx    r15, r31, r14
    lwbrx   r16, 0, r31
    li      r28, 28
    li      r29, 29
    li      r30, 30
    stmw    r28, 32(r31)
    li      r28, 0
    li      r29, 0
    li      r30, 0
    mr      r27, r31
    lmw     r28, 32(r27)
    addi    r17, r31, 48
    stbu    r10, 1(r17)
    lbzu    r18, 0(r17)
    li      r19, 2
    lhzx    r20, r31, r19
    sthx    r10, r31, r14
    lbzx    r21, r31, r14
    stwbrx  r3, r31, r14
    lwz     r22, 8(r31)
