// The settings helper the format modules read their switches with. The setup dialog
// itself (boCnvRunSetup) lives with the settings dialogs in ui/setup.
#include "core/setupseam.h"

#include "platform/hlvlib/hlvlib.h"

int boCnvIniReadFlag(Inif *ini, const char *key) {
    return iHlvInifGetInt(ini, key, 0) != 0 ? 1 : 0;
}
