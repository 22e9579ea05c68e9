# A word load from an address one byte past a word boundary.
    lis     r9, 0x4000
    ori     r9, r9, 0x2001
    lwz     r3, 0(r9)
