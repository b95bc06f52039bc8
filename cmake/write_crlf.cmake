# Writes INPUT to OUTPUT with every line ended by CR LF, as Windows' own
# text editors expect.
file(READ ${INPUT} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
