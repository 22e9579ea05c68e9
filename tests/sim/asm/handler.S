# Exception handler: note where and why, then fall into the stop address.
    mfsrr0  r4
    mfspr   r5, 62
    mfspr   r6, 61
    li      r3, 6
