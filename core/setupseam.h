// The entry into the settings user interface that the core's setup export calls.
#pragma once

struct ConverterContext;

// Shows the import or export setup dialog (by the context's direction) on a copy of the
// current profile; 1 when it ended with the profile saved, else 0.
int boCnvRunSetup(ConverterContext *ctx);

typedef struct Inif Inif;
// A switch of the current section of an ini handle: 1 when the key has a nonzero integer
// value, else 0 (also for a missing key, no current section or a null handle).
int boCnvIniReadFlag(Inif *ini, const char *key);
