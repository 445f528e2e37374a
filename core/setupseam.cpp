// The settings user interface is not part of this build yet: the setup dialog is never
// shown and the setup export answers 0 (nothing was set up).
#include "core/setupseam.h"

int boCnvRunSetup(ConverterContext *) {
    return 0;
}
