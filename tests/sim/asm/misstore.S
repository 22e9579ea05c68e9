# A word store to a halfword boundary.
    lis     r9, 0x4000
    ori     r9, r9, 0x2002
    stw     r3, 0(r9)
