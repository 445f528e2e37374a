// Process attach and detach of the module.
#include "core/module.h"

#include "base/str.h"
#include "core/context.h"
#include "core/roads.h"

void vCnvModuleAttach() {
    sCnvModuleDir();
    vCnvSetShellOpenHook(vCnvShellOpenXdg);
}

void vCnvModuleDetach() {
    vStrScratchFree();
}
