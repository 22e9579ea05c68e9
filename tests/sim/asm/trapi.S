# twi with a false condition goes on; the second one traps.
    li      r3, 1
    twi     4, r3, 2
    twi     4, r3, 1
