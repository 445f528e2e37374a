// Output files of the writers and their failures.
//
// A writer writes into a FILE opened in binary mode (the line ends on disk are exactly
// what it writes) whose error flag remembers any write that failed. Every write entry
// ends with boCnvOutputDone and answers 0 when it fails (the road then reports
// "ERROR: Failed to write <file>"); the close entry closes with boCnvOutputClose, which
// tells the road of a failure only the close found, so each failure is said once.
#pragma once

#include <cstdio>

struct ConverterContext;

// Creates or truncates path for writing, in binary mode; null when that fails.
FILE *pCnvOutputCreate(const char *path);
// The end of a write entry: the bytes still buffered go out now, so that a full disk
// shows here and not only at the close. True when every write to out so far succeeded.
bool boCnvOutputDone(FILE *out);
// Closes out (null allowed: 1). 1 when every write and the close succeeded; otherwise 0,
// and "ERROR: Failed to write <path>" to the road unless a write entry already failed
// on this file.
int boCnvOutputClose(ConverterContext *ctx, FILE *out, const char *path);
