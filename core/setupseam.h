// The entry into the settings user interface that the core's setup export calls.
#pragma once

struct ConverterContext;

// Shows the import or export setup dialog (by the context's direction) on a copy of the
// current profile; 1 when it ended with the profile saved, else 0.
int boCnvRunSetup(ConverterContext *ctx);
