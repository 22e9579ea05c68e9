# rfi takes PC from SRR0 and MSR from SRR1.
    lis     r4, 0x4000
    ori     r4, r4, 0x1018
    mtsrr0  r4
    li      r5, 0x200
    mtsrr1  r5
    rfi
    li      r3, 7
