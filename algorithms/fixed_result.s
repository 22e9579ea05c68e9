# Test algorithm: returns the constant RESULT at once (set with --defsym), or, when NEVER_EXITS
# is set, loops at the entry forever without reaching the exit. Linked like the real algorithms,
# so the exit lies at the operation's exit address.

    .include "flash.inc"

    ALGORITHM_FRAME body

    .text
body:
    .ifdef NEVER_EXITS
    b     body
    .else
    LOAD32 r3, RESULT
    b     exit
    .endif
