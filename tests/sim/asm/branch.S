# Counted loop, compares in several CR fields, conditional branches, calls and bctr.
    li      r3, 0
    li      r4, 10
    mtctr   r4
loop:
    mfctr   r5
    add     r3, r3, r5
    bdnz    loop
    li      r6, -5
    li      r7, 3
    li      r8, 0
    cmpw    r6, r7
    bge     1f
    ori     r8, r8, 1
1:  cmplw   r6, r7
    ble     2f
    ori     r8, r8, 2
2:  cmpwi   r7, 3
    bne     3f
    ori     r8, r8, 4
3:  cmplwi  cr2, r7, 4
    bge     cr2, 4f
    ori     r8, r8, 8
4:  bl      sub
    ori     r8, r8, 0x20
    b       5f
sub:
    ori     r8, r8, 0x10
    blr
5:  bl      6f
6:  mflr    r10
    addi    r10, r10, 20
    mtctr   r10
    bctr
    ori     r8, r8, 0x40
    ori     r8, r8, 0x80
    li      r11, 0
    cmpwi   r11, 0
    mfcr    r12
    li      r13, 3
    mtctr   r13
    li      r14, 0
7:  addi    r14, r14, 1
    cmpwi   r14, 100
    bdnzf   eq, 7b
    crxor   4*cr1+eq, 4*cr1+eq, 4*cr1+eq
    creqv   4*cr1+lt, 4*cr1+lt, 4*cr1+lt
    mfcr    r15
    isel    r16, r7, r6, 4*cr1+lt
    isel    r17, r7, r6, 4*cr1+eq
