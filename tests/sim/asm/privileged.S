# One instruction per word; the test runs each alone in user mode (MSR[PR] set). The
# first group is privileged, the second is not.
    mfspr   r4, 26
    mtspr   26, r3
    mfspr   r4, 287
    mtspr   284, r3
    mfmsr   r4
    mtmsr   r3
    wrtee   r3
    wrteei  1
    tlbwe
    tlbre
    tlbsx   0, r3
    tlbivax 0, r3
    tlbsync
    dcbi    0, r3
    rfi
    mflr    r4
    mtctr   r3
    mfxer   r4
    mftb    r4
    mfspr   r4, 268
    mfspr   r4, 260
    mtspr   256, r3
    mfcr    r4
    mtcrf   0xFF, r3
    isync
    msync
