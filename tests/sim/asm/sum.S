# 10 + 9 + ... + 1 into r3, then the exit word where the breakpoint stops the core.
    li      r3, 0
    li      r4, 10
    mtctr   r4
1:  add     r3, r3, r4
    addi    r4, r4, -1
    bdnz    1b
    nop
