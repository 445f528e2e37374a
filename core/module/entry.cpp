// The module's load and unload hooks, in place of a DLL entry point. Built into the
// shared module only, so programs that link the core statically run no hooks.
#include <cstdio>
#include <cstdlib>

#include "core/module.h"

#if defined(HV_CNV_WITH_UI)
#include "base/ui/dlg.h"
#include "base/ui/msgbox.h"
#endif

namespace {

#if defined(HV_CNV_WITH_UI)
// The module's resources as the window layer knows them: the twelve frames of the busy
// cursor, "CLOCK1" to "CLOCK12".
void registerResources() {
    HINSTANCE module = pWinModuleRegister("hv2cnv");
    char name[16];
    for (int i = 1; i <= 12; ++i) {
        std::snprintf(name, sizeof name, "CLOCK%d", i);
        boWinModuleAddCursor(module, name);
    }
    vDlgSetInstance(module);
}
#endif

void onModuleUnload() {
#if defined(HV_CNV_WITH_UI)
    vCursorFreeAll();
#endif
    vCnvModuleDetach();
}

// The unload hook is registered with atexit from here rather than as an ELF destructor:
// atexit handlers of a shared object run when it is unloaded or the process exits, in
// reverse order of registration, so ours runs before the static objects of the
// libraries loaded before us (the window layer's cursors) are destroyed.
__attribute__((constructor)) void onModuleLoad() {
    vCnvModuleAttach();
#if defined(HV_CNV_WITH_UI)
    registerResources();
    vCursorLoadAll();
    // The module's error, information and question boxes are shown through the window
    // layer from now on, instead of only being recorded and logged.
    vMsgBoxInstall();
#endif
    atexit(onModuleUnload);
}

}  // namespace
