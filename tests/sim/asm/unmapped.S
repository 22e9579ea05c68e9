    li      r3, 1
    lis     r9, 0x5000
    lwz     r3, 0(r9)
