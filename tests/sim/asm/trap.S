# tw with an equal compare traps.
    li      r3, 1
    tweq    r3, r3
