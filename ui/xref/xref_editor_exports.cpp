// The editor's exports: the table editor on a host's table file, with a temporary
// context and expression engine of its own.
#include "ui/xref/xref_editor.h"

#include <cstdio>
#include <cstring>

#include "base/path.h"
#include "core/guard.h"
#include "xref/expr.h"

int boXrefMakeTempFile(char *buffer) {
    return buffer ? boPathMakeTempFile("xref", buffer, 260) : 0;
}

int boXrefOpenTableEditor(const char *fileName, HWND parentWindow, int templateFlag,
                          const XrefAttributeCatalogEntry *sourceCatalogue,
                          const XrefAttributeCatalogEntry *targetCatalogue, int flags) {
    if (!fileName || !*fileName) return 0;
    // The low two bits of flags choose one edit mode; the point-cloud and user-field options are
    // tested separately below.
    const bool isNew = (flags & 3) == HV2CNV_XREF_EDIT_NEW;
    char temp[260] = "";
    int mode = kXrefModePersonal;
    // A new table is edited in a temporary file, so fileName stays untouched until the dialog
    // reports a write. The other modes need a file that already exists.
    if (isNew) {
        if (!boXrefMakeTempFile(temp)) return 0;
    } else {
        if (!boPathExists(fileName)) return 0;
        if ((flags & 3) == HV2CNV_XREF_EDIT_SYSTEM) mode = kXrefModeSystem;
    }
    ExpressionEngine *engine = pExprEngineNew();
    ConverterContext *ctx = pCnvInit("", "", "", 0);
    XrefTableEditorParams params{};
    params.ctx = ctx;
    // The dialog reads and writes path but shows shownName, so the user sees the final name even
    // while a new table still lives in the temporary file.
    params.path = isNew ? temp : fileName;
    params.shownName = fileName;
    params.fileToScan = "";
    params.extendedTemplate = templateFlag;
    params.pointClouds = (flags & HV2CNV_XREF_EDIT_POINTCLOUDS) ? 1 : 0;
    params.userFields = (flags & HV2CNV_XREF_EDIT_USERFIELDS) ? 1 : 0;
    params.mode = mode;
    params.sourceCatalogue = sourceCatalogue;
    params.targetCatalogue = targetCatalogue;
    params.engine = engine;
    // The dialog is modal, so params and temp on this stack frame outlive it. Without a context no
    // dialog opens and the result is 0, as after a cancel.
    const INT_PTR result = ctx ? DialogBoxParamA(pXrefEditorInstance(), "XREF_TABLE", parentWindow,
                                                 DlgProcXrefTable, reinterpret_cast<LPARAM>(&params))
                               : 0;
    // The context and engine are released only after the dialog has returned, because params lends
    // it both pointers.
    pCnvFree(ctx);
    vExprEngineFree(engine);
    // Only a table that was written counts; a new one also has to reach its place.
    int written = result == 1 ? 1 : 0;
    if (isNew) {
        // A failed move turns the result into 0, since the table never reached fileName.
        if (written && !boPathMoveReplace(temp, fileName)) written = 0;
        // The temporary file is still there after a cancel or a failed move, and is deleted here.
        if (boPathExists(temp)) std::remove(temp);
    }
    return written;
}

extern "C" {

int boCnvXrefOpenTableEditor(const char *fileName, void *parentWindow, int flags) {
    return cnvGuard<int>(0, [&] {
        // Without catalogues both pointers are null; the 1 selects the extended rule template, as
        // in the Ext variant.
        return boXrefOpenTableEditor(fileName, static_cast<HWND>(parentWindow), 1, nullptr, nullptr, flags);
    });
}

int boCnvXrefOpenTableEditorExt(const char *fileName, void *parentWindow,
                                const XrefAttributeCatalogEntry *sourceCatalogue,
                                const XrefAttributeCatalogEntry *targetCatalogue, int flags) {
    return cnvGuard<int>(0, [&] {
        return boXrefOpenTableEditor(fileName, static_cast<HWND>(parentWindow), 1, sourceCatalogue,
                                     targetCatalogue, flags);
    });
}

}  // extern "C"
