# A system call: the handler sees SRR0 at the instruction after sc.
    li      r3, 1
    sc
    li      r3, 2
