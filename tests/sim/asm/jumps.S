# Branches the test executes one at a time in debug mode from a fixed PC (CR and CTR zero),
# checking the PC the scan register shows afterwards.
    ba      0x100
    bla     0x200
    b       .+0x40
    b       .-0x40
    beq     .+0x20
    bne     .+0x20
    bca     20, 0, 0x7F00
    bdnz    .+0x10
    bdz     .+0x10
