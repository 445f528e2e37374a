// The import and export roads: the file exports and the per-object services.
#include "core/roads.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/log.h"
#include "base/str.h"
#include "core/formats.h"
#include "core/guard.h"
#include "core/plugin.h"
#include "xref/xref.h"

// ---- Services -----------------------------------------------------------------------

int boCnvApplyXref(ConverterContext *ctx, int kind, void *hostObject, AttributeList *list) {
    if (!ctx || !ctx->currentProfile->useXref || !ctx->xrefTable) return 0;
    iXrefApplyRules(ctx->xrefTable, kind, hostObject, list, ctx->direction ? 0 : 1);
    return 1;
}

void vCnvCallTick(ConverterContext *ctx) {
    if (ctx && ctx->tick) ctx->tick(ctx);
}

void vCnvReportError(ConverterContext *ctx, const char *message) {
    if (ctx && ctx->errorMsg) ctx->errorMsg(message ? message : "");
}

void vCnvReportErrorText(ConverterContext *ctx, const char *english) {
    vCnvReportError(ctx, sHlvPoGetText(english));
}

void vCnvLog(ConverterContext *ctx, const char *text) {
    if (ctx && ctx->logOn) iLogPrintf("%s", text ? text : "");
}

int iCnvCallWriteLineAttr(ConverterContext *ctx, LiLines *lines, LiLine *line) {
    return ctx && ctx->writeLineAttr ? ctx->writeLineAttr(ctx, lines, line) : 0;
}

int iCnvCallWritePointAttr(ConverterContext *ctx, PoPoints *points, PoPoint *point) {
    return ctx && ctx->writePointAttr ? ctx->writePointAttr(ctx, points, point) : 0;
}

int iCnvCallWriteTextAttr(ConverterContext *ctx, TeTexts *texts, TeText *text) {
    return ctx && ctx->writeTextAttr ? ctx->writeTextAttr(ctx, texts, text) : 0;
}

int iCnvCallWritePolygonAttr(ConverterContext *ctx, YgPolygons *polygons, YgPolygon *polygon) {
    return ctx && ctx->writePolygonAttr ? ctx->writePolygonAttr(ctx, polygons, polygon) : 0;
}

int iCnvCallWriteTrNetAttr(ConverterContext *ctx, TrNets *nets, TrNet *net) {
    return ctx && ctx->writeTrNetAttr ? ctx->writeTrNetAttr(ctx, nets, net) : 0;
}

int iCnvCallWritePtCloudAttr(ConverterContext *ctx, PtClouds *clouds, PtCloud *cloud) {
    return ctx && ctx->writePtCloudAttr ? ctx->writePtCloudAttr(ctx, clouds, cloud) : 0;
}

void vCnvExtentInclude(ConverterContext *ctx, const Rect2d &rect) {
    if (!ctx) return;
    Rect2d &w = ctx->writeExtent;
    if (rect.xmin < w.xmin) w.xmin = rect.xmin;
    if (rect.ymin < w.ymin) w.ymin = rect.ymin;
    if (rect.xmax > w.xmax) w.xmax = rect.xmax;
    if (rect.ymax > w.ymax) w.ymax = rect.ymax;
}

void vCnvGrowWriteExtent(ConverterContext *ctx, PoPoints *points, LiLines *lines,
                         YgPolygons *polygons, TeTexts *texts, TrNets *trNets,
                         PtClouds *ptClouds) {
    if (!ctx) return;
    Rect2d r;
    if (points) {
        vPoPointsGetExtent(points, &r);
        vCnvExtentInclude(ctx, r);
    }
    if (lines) {
        vLiLinesGetExtent(lines, &r);
        vCnvExtentInclude(ctx, r);
    }
    if (polygons) {
        vYgPolygonsGetExtent(polygons, &r);
        vCnvExtentInclude(ctx, r);
    }
    if (texts) {
        vTeTextsGetExtent(texts, &r);
        vCnvExtentInclude(ctx, r);
    }
    if (trNets) {
        vTrNetsGetExtent(trNets, &r);
        vCnvExtentInclude(ctx, r);
    }
    if (ptClouds) {
        vPtCloudsGetExtent(ptClouds, &r);
        vCnvExtentInclude(ctx, r);
    }
}

namespace {

void setEmptyExtent(Rect2d &r) {
    r.xmin = r.ymin = kGeoEmptyMin;
    r.xmax = r.ymax = kGeoEmptyMax;
}

}  // namespace

// Starts "xdg-open path" detached: the intermediate child exits at once and is reaped
// here, so the program it starts is never our zombie. No shell is involved, so the
// path is one argument whatever it holds.
void vCnvShellOpenXdg(const char *path) {
    if (!path || !*path) return;
    // A name that begins with '-' would read as an option.
    const std::string arg = path[0] == '-' ? std::string("./") + path : std::string(path);
    pid_t child = fork();
    if (child < 0) return;
    if (child == 0) {
        pid_t grandchild = fork();
        if (grandchild == 0) {
            char *const argv[] = {const_cast<char *>("xdg-open"), const_cast<char *>(arg.c_str()),
                                  nullptr};
            execvp("xdg-open", argv);
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

namespace {

// Off unless the module installs the desktop's opener when it is loaded: programs
// that link the core directly, such as the tests, never start other programs.
CnvShellOpenHook g_shellOpen = nullptr;

}  // namespace

void vCnvSetShellOpenHook(CnvShellOpenHook hook) {
    g_shellOpen = hook;
}

void vCnvShellOpen(const char *path) {
    if (g_shellOpen && path && *path) g_shellOpen(path);
}

void vCnvDropXrefTable(ConverterContext *ctx) {
    if (ctx && ctx->xrefTable) {
        vXrefTableFree(ctx->xrefTable);
        ctx->xrefTable = nullptr;
    }
}

int boCnvFileCloseNow(ConverterContext *ctx) {
    int result = 0;
    if (ctx->currentFormatId >= kPluginFirstId) result = boPluginClose(ctx);
    if (ctx->entries.close) result = ctx->entries.close(ctx);
    vCnvDropXrefTable(ctx);
    ctx->fileOpen = 0;
    return result;
}

// ---- The roads ----------------------------------------------------------------------

namespace {

// Loads the current profile's cross-reference table; 0 after reporting why not.
bool loadXrefTable(ConverterContext *ctx) {
    const Profile &prof = *ctx->currentProfile;
    if (prof.xrefLocation == -1) {
        vCnvReportErrorF(ctx,
                         "ERROR: Could not locate Xref-table '%s'\nIf the file exists, put it "
                         "in the \\work-directory",
                         prof.xrefFile);
        return false;
    }
    if (!prof.xrefFile[0]) {
        vCnvReportErrorText(ctx, "ERROR: Missing X-ref filename");
        return false;
    }
    vCnvDropXrefTable(ctx);
    ctx->xrefTable = pXrefTableNew();
    const char *located = sCnvLocationFilePath(ctx, prof.xrefLocation, prof.xrefFile);
    const std::string path = located ? located : prof.xrefFile;
    if (!ctx->xrefTable || !located || iXrefTableRead(ctx->xrefTable, path.c_str()) == -1) {
        vCnvDropXrefTable(ctx);
        vCnvReportErrorF(ctx, "ERROR: cant open x-ref file: %s", path.c_str());
        return false;
    }
    vXrefTableCompile(ctx->xrefTable, ctx->direction ? 0 : 1);
    return true;
}

int fileOpen(ConverterContext *ctx, const char *path, const char *mode, int flags) {
    path = path ? path : "";
    mode = mode ? mode : "";
    if (!ctx->systemMode && ctx->currentProfile == &ctx->defaultProfile) {
        if (Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 1)) {
            if (boHlvInifSetSection(ini, "HlvCnv2")) {
                vHlvInifPutInt(ini, ctx->direction ? "formatid_exp" : "formatid_imp",
                               ctx->defaultProfile.formatId);
            }
            vHlvInifClose(ini);
        }
    }
    if (ctx->direction) setEmptyExtent(ctx->writeExtent);
    sStrCopyN(ctx->filePath, path, kCnvPathSize);
    sStrCopyN(ctx->modeText, mode, kCnvModeSize);

    if (ctx->currentProfile->useXref && !loadXrefTable(ctx)) return 0;

    if (ctx->currentFormatId >= kPluginFirstId) {
        const int opened = boPluginOpen(ctx, path, ctx->direction);
        ctx->fileOpen = opened ? 1 : 0;
        return opened;
    }
    if (!ctx->entries.open) {
        vCnvReportError(ctx, "Conversion: I am not initiated correctly!!");
        return 0;
    }
    if (ctx->entries.open(ctx, path, mode, flags)) {
        ctx->fileOpen = 1;
        return 1;
    }
    vCnvReportErrorF(ctx, "ERROR: Failed to open %s !", ctx->filePath);
    return 0;
}

const char *formatName(ConverterContext *ctx) {
    const char *name = sCnvFormatName(ctx, ctx->currentFormatId);
    return name ? name : "";
}

int fileReadData(ConverterContext *ctx) {
    if (ctx->direction) {
        vCnvReportError(ctx, "Programmer did a booboo. (Inititalized for writing)");
        return 0;
    }
    // A host that took the collections with APPDATA_DIRECT gets new ones, so a reader
    // never creates objects in a collection that is gone.
    if (!boCnvEnsureCollections(ctx)) {
        vCnvReportErrorF(ctx, "ERROR: Failed to read %s ", ctx->filePath);
        return 0;
    }
    if (ctx->currentFormatId >= kPluginFirstId) {
        if (!boPluginRead(ctx)) return 0;
    } else {
        if (!ctx->entries.read) {
            vCnvReportErrorF(ctx, "Reading format %s not supported", formatName(ctx));
            return 0;
        }
        if (ctx->logOn) {
            const Profile &prof = *ctx->currentProfile;
            std::string line =
                strCnvMessage("Starting import:'%s', format:'%s'", ctx->filePath, formatName(ctx));
            if (prof.profileName[0]) line += strCnvMessage(", profile:'%s'", prof.profileName);
            if (prof.useXref) line += sHlvPoGetText(", xref-table enabled");
            if (prof.useFilter) line += sHlvPoGetText(", filter on");
            if (line.size() > 1023) line.resize(1023);
            vCnvLog(ctx, line.c_str());
        }
        if (!ctx->entries.read(ctx)) {
            vCnvReportErrorF(ctx, "ERROR: Failed to read %s ", ctx->filePath);
            return 0;
        }
    }
    vCnvGrowWriteExtent(ctx, ctx->points, ctx->lines, ctx->polygons, ctx->texts, ctx->trNets,
                        ctx->ptClouds);
    return 1;
}

int fileWriteData3(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
                   YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds) {
    if (!ctx->direction) {
        vCnvReportError(ctx, "Programmer did a booboo. \n(Tried to write, but inititalized for reading)");
        return 0;
    }
    const bool plugin = ctx->currentFormatId >= kPluginFirstId;
    if (!plugin && !ctx->entries.write) {
        vCnvReportErrorF(ctx, "Writing format %s not supported", formatName(ctx));
        return 0;
    }
    struct Check {
        const void *collection;
        WriteAttrCallback callback;
        const char *message;
    };
    const Check checks[] = {
        {lines, ctx->writeLineAttr,
         "ERROR: Programmer did a booboo.\nMissing callback for lines, quitting.\nBYE."},
        {polygons, ctx->writePolygonAttr,
         "ERROR: Programmer did a booboo.\nMissing callback for polygons, quitting.\nBYE."},
        {points, ctx->writePointAttr,
         "ERROR: Programmer did a booboo.\nMissing callback for points, quitting.\nBYE."},
        {texts, ctx->writeTextAttr,
         "ERROR: Programmer did a booboo.\nMissing callback for texts, quitting.\nBYE."},
        {trNets, ctx->writeTrNetAttr,
         "ERROR: Programmer did a booboo.\nMissing callback for triangle nets, quitting.\nBYE."},
        {ptClouds, ctx->writePtCloudAttr,
         "ERROR: Programmer did a booboo.\nMissing callback for point clouds, quitting.\nBYE."},
    };
    // Plug-in writers ask the same callbacks per object for the four kinds they carry, so
    // those are checked for them too: a missing one would otherwise drop that kind's
    // objects silently. (Nets and clouds a plug-in reports as not written.)
    const int checked = plugin ? 4 : 6;
    for (int i = 0; i < checked; ++i) {
        const Check &c = checks[i];
        if (c.collection && !c.callback) {
            vCnvReportError(ctx, c.message);
            return 0;
        }
    }
    if (plugin) return boPluginWrite(ctx, lines, points, texts, polygons, trNets, ptClouds);
    vCnvGrowWriteExtent(ctx, points, lines, polygons, texts, trNets, ptClouds);
    if (ctx->logOn) {
        std::string line = "Starting export, format: ";
        line += formatName(ctx);
        if (ctx->currentProfile->useXref) line += ", xref table enabled";
        if (line.size() > 511) line.resize(511);
        vCnvLog(ctx, line.c_str());
    }
    if (ctx->entries.write(ctx, lines, points, texts, polygons, trNets, ptClouds)) {
        if (ctx->entries.flags & kFormatFlagOpenAfterWrite) vCnvShellOpen(ctx->filePath);
        return 1;
    }
    vCnvReportErrorF(ctx, "ERROR: Failed to write %s ", ctx->filePath);
    return 0;
}

int fileClearData(ConverterContext *ctx) {
    if (ctx->lines) vLiLinesDeleteLines(ctx->lines);
    if (ctx->points) vPoPointsDeletePoints(ctx->points);
    if (ctx->texts) vTeTextsDeleteTexts(ctx->texts);
    if (ctx->polygons) vYgPolygonsDeleteLines(ctx->polygons);
    if (ctx->trNets) vTrNetsDeleteNets(ctx->trNets);
    if (ctx->ptClouds) vPtCloudsDeleteClouds(ctx->ptClouds);
    setEmptyExtent(ctx->writeExtent);
    return 1;
}

// Hands a collection to the host; with APPDATA_DIRECT the context forgets it.
template <class T>
void *takeCollection(ConverterContext *ctx, T *&member) {
    T *collection = member;
    if (ctx->appDataDirect) member = nullptr;
    return collection;
}

}  // namespace

// ---- Exports ------------------------------------------------------------------------

extern "C" {

int boCnvFileOpen(ConverterContext *ctx, const char *path, const char *mode, int flags) {
    if (!ctx) return 0;
    return cnvGuard(0, [&] { return fileOpen(ctx, path, mode, flags); });
}

int boCnvFileReadData(ConverterContext *ctx) {
    if (!ctx) return 0;
    return cnvGuard(0, [&] { return fileReadData(ctx); });
}

int boCnvFileWriteData3(ConverterContext *ctx, void *lines, void *points, void *texts,
                        void *polygons, void *trNets, void *ptClouds) {
    if (!ctx) return 0;
    return cnvGuard(0, [&] {
        return fileWriteData3(ctx, static_cast<LiLines *>(lines), static_cast<PoPoints *>(points),
                              static_cast<TeTexts *>(texts), static_cast<YgPolygons *>(polygons),
                              static_cast<TrNets *>(trNets), static_cast<PtClouds *>(ptClouds));
    });
}

int boCnvFileWriteData(ConverterContext *ctx, void *lines, void *points, void *texts,
                       void *polygons) {
    return boCnvFileWriteData3(ctx, lines, points, texts, polygons, nullptr, nullptr);
}

int boCnvFileWriteData2(ConverterContext *ctx, void *lines, void *points, void *texts,
                        void *polygons, void *trNets) {
    return boCnvFileWriteData3(ctx, lines, points, texts, polygons, trNets, nullptr);
}

int boCnvFileClose(ConverterContext *ctx) {
    if (!ctx) return 0;
    return cnvGuard(0, [&] { return boCnvFileCloseNow(ctx); });
}

int boCnvFileClearData(ConverterContext *ctx) {
    if (!ctx) return 0;
    return cnvGuard(0, [&] { return fileClearData(ctx); });
}

int boCnvGetFileExtent(ConverterContext *ctx, const char *path, double extent[4]) {
    if (!ctx || !extent) return 0;
    return cnvGuard(0, [&] {
        return ctx->entries.getExtent ? ctx->entries.getExtent(ctx, path ? path : "", extent) : 0;
    });
}

int boCnvSetReadExtent(ConverterContext *ctx, const double extent[4]) {
    if (!ctx || !extent) return 0;
    ctx->readExtent = Rect2d{extent[0], extent[1], extent[2], extent[3]};
    ctx->readExtentSet = 1;
    return 1;
}

void vCnvFileExpandWriteExtent(ConverterContext *ctx, void *lines, void *points, void *texts,
                               void *polygons, void *trNets) {
    vCnvFileExpandWriteExtent3(ctx, lines, points, texts, polygons, trNets, nullptr);
}

void vCnvFileExpandWriteExtent3(ConverterContext *ctx, void *lines, void *points, void *texts,
                                void *polygons, void *trNets, void *ptClouds) {
    if (!ctx) return;
    cnvGuardVoid([&] {
        vCnvGrowWriteExtent(ctx, static_cast<PoPoints *>(points), static_cast<LiLines *>(lines),
                            static_cast<YgPolygons *>(polygons), static_cast<TeTexts *>(texts),
                            static_cast<TrNets *>(trNets), static_cast<PtClouds *>(ptClouds));
    });
}

void *pCnvGetLines(ConverterContext *ctx) {
    return ctx ? takeCollection(ctx, ctx->lines) : nullptr;
}

void *pCnvGetPoints(ConverterContext *ctx) {
    return ctx ? takeCollection(ctx, ctx->points) : nullptr;
}

void *pCnvGetTexts(ConverterContext *ctx) {
    return ctx ? takeCollection(ctx, ctx->texts) : nullptr;
}

void *pCnvGetPolygons(ConverterContext *ctx) {
    return ctx ? takeCollection(ctx, ctx->polygons) : nullptr;
}

void *pCnvGetTrNets(ConverterContext *ctx) {
    return ctx ? takeCollection(ctx, ctx->trNets) : nullptr;
}

void *pCnvGetPtClouds(ConverterContext *ctx) {
    return ctx ? takeCollection(ctx, ctx->ptClouds) : nullptr;
}

}  // extern "C"
