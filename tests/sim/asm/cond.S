# Compares into several CR fields, wrapping rotate masks, and the CTR and LR branch forms.
    li      r0, 0
    mtcrf   0xFF, r0
    li      r3, -1
    li      r4, 1
    cmpw    cr7, r3, r4
    cmplw   cr6, r3, r4
    cmpwi   cr5, r3, -1
    cmplwi  cr4, r4, 0xFFFF
    mfcr    r5
    lis     r6, 0x1234
    ori     r6, r6, 0x5678
    rlwinm  r7, r6, 0, 28, 3
    rlwinm  r8, r6, 8, 30, 1
    li      r9, 0
    rlwimi  r9, r6, 4, 28, 3
    li      r10, 1
    mtctr   r10
    li      r11, 0
    bdz     1f
    ori     r11, r11, 1
1:  bdz     2f
    ori     r11, r11, 2
2:  mfctr   r12
    li      r10, 2
    mtctr   r10
    cmpwi   r10, 2
    bdnzt   eq, 3f
    ori     r11, r11, 4
3:  bdnzf   eq, 4f
    ori     r11, r11, 8
4:  li      r15, 0
    li      r10, 3
    mtctr   r10
    bl      6f
5:  addi    r15, r15, 1
    bdnzlr
    b       7f
6:  blr
7:  bl      8f
8:  mflr    r16
    addi    r16, r16, 28
    mtctr   r16
    cmpwi   r16, 0
    beqctr
    bnectrl
    ori     r11, r11, 0x20
    mflr    r17
    subf    r18, r16, r17
    mfctr   r19
