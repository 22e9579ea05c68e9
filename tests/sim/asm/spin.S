# Runs until stopped from outside.
1:  b       1b
