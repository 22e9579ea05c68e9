# Condition-register logic, field moves, partial CR writes and isel.
    lis     r3, 0xA000
    mtcrf   0xFF, r3
    crand   4, 0, 2
    cror    5, 1, 3
    crnand  6, 0, 2
    crnor   7, 1, 3
    crandc  8, 0, 1
    crorc   9, 1, 0
    mcrf    cr3, cr0
    mfcr    r4
    lis     r5, 0x1234
    ori     r5, r5, 0x5678
    mtcrf   0x81, r5
    mfcr    r6
    li      r7, 1
    li      r8, 2
    isel    r9, r7, r8, 3
    isel    r10, r7, r8, 0
    isel    r11, 0, r8, 3
