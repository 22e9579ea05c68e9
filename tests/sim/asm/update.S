# Update forms of loads and stores: the base register takes the effective address.
    lis     r3, 0x4000
    ori     r3, r3, 0x2000
    lis     r4, 0x8899
    ori     r4, r4, 0xAABB
    mr      r5, r3
    sthu    r4, 2(r5)
    mr      r6, r3
    lhau    r7, 2(r6)
    mr      r8, r3
    li      r9, 3
    stbux   r4, r8, r9
    mr      r10, r3
    lbzux   r11, r10, r9
    li      r12, 8
    mr      r13, r3
    stwux   r4, r13, r12
    mr      r14, r3
    lwzux   r15, r14, r12
    li      r16, 10
    mr      r17, r3
    lhaux   r18, r17, r16
    mr      r19, r3
    lhzux   r20, r19, r16
    mr      r21, r3
    sthux   r3, r21, r12
    lwz     r22, 8(r3)
    mr      r23, r3
    lhzu    r24, 8(r23)
    lbzu    r25, 1(r23)
    mr      r26, r3
    lwzu    r27, 8(r26)
    lhbrx   r28, r3, r12
    sthbrx  r4, r3, r12
    lwz     r29, 8(r3)
    mr      r31, r3
    stwu    r4, -8(r31)
    lwz     r30, 0(r31)
