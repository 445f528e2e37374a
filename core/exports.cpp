// The exported context, callback and format functions: thin wrappers that check the
// context, call the core and never let an exception out.
#include <cstring>

#include "base/path.h"
#include "base/str.h"
#include "core/context.h"
#include "core/formats.h"
#include "core/guard.h"
#include "core/output.h"
#include "core/setupseam.h"

extern "C" {

// ---- Context ------------------------------------------------------------------------

ConverterContext *pCnvInit2(const char *personalDir, const char *systemDir,
                            const char *commonDir, const char *logFile, int exportFlag) {
    // An exception inside the core ends here as a null context instead of crossing the C boundary,
    // so callers must test the result.
    return cnvGuard<ConverterContext *>(nullptr, [&] {
        return pCnvContextNew(personalDir, systemDir, commonDir, logFile, exportFlag);
    });
}

// Creates the context through pCnvInit2 with an empty common folder, then decides from the
// personal folder whether it works on the system folder. "C:/data/sys/" loses its trailing
// separator, its last part is "sys", and the context gets systemMode 1 and an empty settings path;
// "C:/data/work" leaves both as pCnvInit2 made them.
ConverterContext *pCnvInit(const char *personalDir, const char *systemDir, const char *logFile,
                           int exportFlag) {
    ConverterContext *ctx = pCnvInit2(personalDir, systemDir, "", logFile, exportFlag);
    if (!ctx) return nullptr;
    // The system folder's own settings are never written: a personal folder that is
    // empty or named "sys" marks a context working on the system folder.
    char dir[kPathSize];
    sStrCopyN(dir, personalDir ? personalDir : "", sizeof dir);
    // Trailing separators go first, because the file name part of a path that ends in one would be
    // empty. A path of separators alone, such as "/", ends up empty and so counts as the system
    // folder too.
    for (size_t n = strlen(dir); n > 0 && boPathIsSep(static_cast<unsigned char>(dir[n - 1])); --n) {
        dir[n - 1] = '\0';
    }
    if (!dir[0] || iStrCmpNoCase(sPathFileName(dir), "sys") == 0) {
        ctx->systemMode = 1;
        ctx->settingsIniPath[0] = '\0';
    }
    return ctx;
}

// Always returns null, so a host can write ctx = pCnvFree(ctx) and keep no dangling pointer, even
// when the guard had to stop an exception.
ConverterContext *pCnvFree(ConverterContext *ctx) {
    cnvGuardVoid([&] { vCnvContextFree(ctx); });
    return nullptr;
}

void vCnvSetEnv(ConverterContext *ctx, const char *key, const char *value) {
    if (!ctx) return;
    cnvGuardVoid([&] { vCnvSetEnvValue(ctx, key, value); });
}

const char *sCnvGetEnv(ConverterContext *ctx, const char *key) {
    if (!ctx) return "";
    return cnvGuard<const char *>("", [&] { return sCnvGetEnvValue(ctx, key); });
}

void vCnvSetUdata(ConverterContext *ctx, void *userData) {
    if (ctx) ctx->userData = userData;
}

void *pCnvGetUdata(ConverterContext *ctx) {
    return ctx ? ctx->userData : nullptr;
}

// ---- Callbacks ----------------------------------------------------------------------

void vCnvSetErrorMsgCallback(ConverterContext *ctx, ErrorMsgCallback cb) {
    if (!ctx) return;
    // Goes through the core instead of just storing the pointer, because registering also hands
    // over the reports kept from creation: the host's callback may run before this function
    // returns.
    cnvGuardVoid([&] { vCnvSetErrorCallback(ctx, cb); });
}

void vCnvSetTickCallBack(ConverterContext *ctx, TickCallback cb) {
    if (ctx) ctx->tick = cb;
}

void vCnvSetOpenDocumentationCallback(ConverterContext *ctx, OpenDocumentationCallback cb) {
    if (ctx) ctx->openDocumentation = cb;
}

void vCnvSetWriteLineAttrCallBack(ConverterContext *ctx, WriteAttrCallback cb) {
    if (ctx) ctx->writeLineAttr = cb;
}

void vCnvSetWritePointAttrCallBack(ConverterContext *ctx, WriteAttrCallback cb) {
    if (ctx) ctx->writePointAttr = cb;
}

void vCnvSetWritePolygonAttrCallBack(ConverterContext *ctx, WriteAttrCallback cb) {
    if (ctx) ctx->writePolygonAttr = cb;
}

void vCnvSetWriteTextAttrCallBack(ConverterContext *ctx, WriteAttrCallback cb) {
    if (ctx) ctx->writeTextAttr = cb;
}

void vCnvSetWriteTrNetAttrCallBack(ConverterContext *ctx, WriteAttrCallback cb) {
    if (ctx) ctx->writeTrNetAttr = cb;
}

void vCnvSetWritePtCloudAttrCallBack(ConverterContext *ctx, WriteAttrCallback cb) {
    if (ctx) ctx->writePtCloudAttr = cb;
}

void vCnvPutAttr(ConverterContext *ctx, const char *name, const char *value) {
    // A reading context has no current-object list: nothing to fill.
    if (!ctx || !ctx->objectAttrs) return;
    cnvGuardVoid([&] { boAttrListAdd(ctx->objectAttrs, name, value, 1); });
}

// ---- Formats ------------------------------------------------------------------------

int boCnvChooseFormatByID(ConverterContext *ctx, int formatId) {
    if (!ctx) return 0;
    // The id is stored outside the guard and before the selection, so it is already in place while
    // boCnvSelectFormatById runs.
    ctx->currentFormatId = formatId;
    return cnvGuard(0, [&] { return boCnvSelectFormatById(ctx, formatId); });
}

int boCnvChooseFormatByExtension(ConverterContext *ctx, const char *path) {
    if (!ctx) return 0;
    return cnvGuard(0, [&] { return boCnvSelectFormatByExt(ctx, path); });
}

int iCnvGetCurrentFormatID(ConverterContext *ctx) {
    return ctx ? ctx->currentFormatId : 0;
}

int boCnvGetFormatInfoById(ConverterContext *ctx, char *name, char *extensions, int formatId) {
    // Both buffers are emptied before the first test, so a host that ignores a 0 result still
    // finds valid strings in them. Either pointer may be null when only the other text is wanted.
    if (name) name[0] = '\0';
    if (extensions) extensions[0] = '\0';
    if (!ctx) return 0;
    return cnvGuard(0, [&] {
        const char *formatName = sCnvFormatName(ctx, formatId);
        const char *formatExt = sCnvFormatExtensions(ctx, formatId);
        // Both texts must exist, even if the host asked for just one of them.
        if (!formatName || !formatExt) return 0;
        // The host's buffers are promised these sizes, never more.
        if (name) sStrCopyN(name, formatName, HV2CNV_FORMAT_NAME_SIZE);
        if (extensions) sStrCopyN(extensions, formatExt, HV2CNV_FORMAT_EXT_SIZE);
        return 1;
    });
}

int boCnvHasFormatSetup(ConverterContext *ctx, int formatId) {
    if (!ctx) return 0;
    // A writing context asks for capability 4 and a reading one for 3, so the answer concerns the
    // options dialog of this context's own direction.
    return cnvGuard(0, [&] { return boCnvFormatHasCapability(ctx, formatId, ctx->direction ? 4 : 3); });
}

int boCnvSetupFormat(ConverterContext *ctx, int formatId) {
    if (!ctx) return 0;
    return cnvGuard(0, [&] {
        // A format without an options dialog for the direction has nothing to show.
        if (!boCnvFormatHasCapability(ctx, formatId, ctx->direction ? 4 : 3)) return 0;
        // The dialog's own result is dropped: the 1 below says that this step ran, not what the
        // user chose in it.
        iCnvShowFormatSetup(ctx, formatId);
        return 1;
    });
}

int boCnvSetup(ConverterContext *ctx) {
    if (!ctx) return 0;
    return cnvGuard(0, [&] { return boCnvRunSetup(ctx); });
}

int boCnvFormatHandlesMultiLayersExport(ConverterContext *ctx) {
    // Answers from the entries of the format now chosen, not from openEntries, so the answer can
    // change when the host chooses another format while a file is open.
    return ctx ? ctx->entries.multiLayerExport : 0;
}

int boCnvKeepFile(ConverterContext *ctx, const char *path) {
    if (!ctx || !ctx->direction) return 0;
    return cnvGuard(0, [&] { return boCnvOutputKeep(ctx, path) ? 1 : 0; });
}

const char *sCnvGetRefusedFile(ConverterContext *ctx) {
    if (!ctx || !ctx->direction) return nullptr;
    // Null also stands for a reading context and for an exception, so the host must test it before
    // using it as text.
    return cnvGuard<const char *>(nullptr, [&] { return sCnvOutputKeptRefused(ctx); });
}

void vCnvMultiLayersExportSetWrittenLayersCount(ConverterContext *ctx, int count) {
    if (ctx) ctx->writtenLayers = count;
}

}  // extern "C"
