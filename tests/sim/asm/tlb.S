# Map a 4 KiB page at 0x50000000 onto SRAM at 0x40003000 with tlbwe, then use it.
    lis     r3, 0x1001
    mtspr   624, r3
    lis     r4, 0xC000
    ori     r4, r4, 0x0100
    mtspr   625, r4
    lis     r5, 0x5000
    mtspr   626, r5
    lis     r6, 0x4000
    ori     r6, r6, 0x303F
    mtspr   627, r6
    tlbwe
    isync
    lis     r7, 0x5000
    li      r8, 0x77
    stw     r8, 0x10(r7)
    lwz     r9, 0x10(r7)
    li      r10, 0
    mtspr   625, r10
    tlbre
    mfspr   r11, 625
