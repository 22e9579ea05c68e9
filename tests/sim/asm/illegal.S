# An instruction the core does not know, then a load from an unmapped page.
    li      r3, 1
    .long   0
    li      r3, 2
