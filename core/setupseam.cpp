// The settings user interface is not part of this build yet: the setup dialog is never
// shown and the setup export answers 0 (nothing was set up).
#include "core/setupseam.h"

#include "platform/hlvlib/hlvlib.h"

int boCnvRunSetup(ConverterContext *) {
    return 0;
}

int boCnvIniReadFlag(Inif *ini, const char *key) {
    return iHlvInifGetInt(ini, key, 0) != 0 ? 1 : 0;
}
