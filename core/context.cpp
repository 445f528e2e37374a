// Converter context: creation, destruction, environment keys and settings locations.
#include "core/context.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/num.h"
#include "base/path.h"
#include "base/str.h"
#include "core/filter.h"
#include "core/formats.h"
#include "core/ledger.h"
#include "core/output.h"
#include "core/plugin.h"
#include "core/roads.h"
#include "core/usrfmt.h"
#include "platform/hlvlib/hlvlib.h"

namespace {

const char *orEmpty(const char *text) {
    return text ? text : "";
}

// Copies a path into a path member. A path that does not fit leaves the member empty
// and is reported: cut, it would name another file or folder.
void copyPath(ConverterContext *ctx, char *dst, const char *src) {
    dst[0] = '\0';
    src = orEmpty(src);
    if (strlen(src) >= static_cast<size_t>(kCnvPathSize)) {
        vCnvReportAtCreation(ctx, strCnvPathTooLong(src));
        return;
    }
    sStrCopyN(dst, src, kCnvPathSize);
}

void joinPath(ConverterContext *ctx, char *dst, const char *dir, const char *name) {
    char joined[2 * kCnvPathSize];
    sPathJoinN(dir, name, joined, sizeof joined);
    copyPath(ctx, dst, joined);
}

// A settings file that is there but is no regular file (a folder, a device, a FIFO) is
// never read (a device would never end): said, so that the defaults used instead come
// as no surprise.
void reportUnusableSettings(ConverterContext *ctx) {
    for (const char *path : {ctx->settingsIniPath, ctx->personalProfilesPath, ctx->commonProfilesPath,
                             ctx->systemProfilesPath, ctx->userDefPath, ctx->systemUserDefPath}) {
        if (!*path || !boPathIsIrregular(path)) continue;
        vCnvReportAtCreation(ctx, strCnvMessage("ERROR: The settings file %s is not read (%s)", path,
                                                strCnvUnreadableFile(path).c_str()));
    }
}

// Plain arrays, not strings: the module's load hook may ask before dynamic
// initialisation of this file has run.
char g_modulePath[kPathSize];
char g_moduleDir[kPathSize];
bool g_moduleKnown = false;

void findModule() {
    if (g_moduleKnown) return;
    g_moduleKnown = true;
    Dl_info info{};
    // The loader names a module loaded by a relative path relatively: made full at once,
    // the folder stays right after the host changes its working directory. A path
    // that does not fit is no path (never a cut one).
    if (dladdr(reinterpret_cast<void *>(&findModule), &info) && info.dli_fname &&
        sPathFullN(info.dli_fname, g_modulePath, kPathSize)) {
        sPathDirN(g_modulePath, g_moduleDir, kPathSize);
    }
}

}  // namespace

const char *sCnvModulePath() {
    findModule();
    return g_modulePath;
}

const char *sCnvModuleDir() {
    findModule();
    return g_moduleDir;
}

int boCnvEnsureCollections(ConverterContext *ctx) {
    if (!ctx->lines) ctx->lines = LiLinesCreate(8, 0);
    if (!ctx->points) ctx->points = PoPointsCreate(8);
    if (!ctx->polygons) ctx->polygons = YgPolygonsCreate(8, 0);
    if (!ctx->texts) ctx->texts = TeTextsCreate(0);
    if (!ctx->trNets) ctx->trNets = TrNetsCreate(8);
    if (!ctx->ptClouds) ctx->ptClouds = PtCloudsCreate();
    return ctx->lines && ctx->points && ctx->polygons && ctx->texts && ctx->trNets &&
           ctx->ptClouds;
}

ConverterContext *pCnvContextNew(const char *personalDir, const char *systemDir,
                                 const char *commonDir, const char *logFile, int exportFlag) {
    auto *ctx = static_cast<ConverterContext *>(calloc(1, sizeof(ConverterContext)));
    if (!ctx) return nullptr;
    personalDir = orEmpty(personalDir);
    systemDir = orEmpty(systemDir);
    commonDir = orEmpty(commonDir);

    if (logFile && *logFile) {
        // The log keeps a path of at most kPathSize-1 characters; a longer one would log
        // into a file of another name.
        if (strlen(logFile) < static_cast<size_t>(kPathSize)) {
            vLogSetFile(logFile);
            ctx->logOn = 1;
        } else {
            vCnvReportAtCreation(ctx, strCnvPathTooLong(logFile));
        }
    }

    copyPath(ctx, ctx->systemDir, systemDir);
    copyPath(ctx, ctx->personalDir, personalDir);
    copyPath(ctx, ctx->commonDir, commonDir);
    // From here on the members: a folder that did not fit is no folder.
    personalDir = ctx->personalDir;
    systemDir = ctx->systemDir;
    commonDir = ctx->commonDir;
    // Without a personal folder there is no settings file: never one in whatever the
    // current directory happens to be.
    if (*personalDir) joinPath(ctx, ctx->settingsIniPath, personalDir, "hlv2cnv.ini");
    if (*personalDir) joinPath(ctx, ctx->personalProfilesPath, personalDir, "cnvprofiles.ini");
    if (*systemDir) {
        joinPath(ctx, ctx->systemProfilesPath, systemDir, "cnvprofiles.ini");
        joinPath(ctx, ctx->systemUserDefPath, systemDir, "cnvusrdef.ini");
    }
    if (*commonDir) {
        joinPath(ctx, ctx->commonProfilesPath, commonDir, "cnvprofiles.ini");
        joinPath(ctx, ctx->userDefPath, commonDir, "cnvusrdef.ini");
    } else if (*personalDir) {
        joinPath(ctx, ctx->userDefPath, personalDir, "cnvusrdef.ini");
    }
    reportUnusableSettings(ctx);
    Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 0);
    if (!ini && *ctx->settingsIniPath) {
        // A file that is no regular file was said above; one that cannot be read as
        // settings is said here. Neither is written over.
        const int err = errno;
        const bool irregular = boPathIsIrregular(ctx->settingsIniPath);
        const std::string why = irregular ? std::string() : strCnvSettingsFault(ctx->settingsIniPath, err);
        if (!why.empty())
            vCnvReportAtCreation(ctx, strCnvSettingsUnreadable("settings file", ctx->settingsIniPath, why));
        if (!why.empty() || irregular) ctx->settingsKept = 1;
    }

    ctx->rowsInUseCount = kCnvTableRows;
    ctx->rowsInUse = pCnvFormatTable();
    ctx->direction = exportFlag;
    ctx->writtenLayers = 0;
    ctx->currentProfile = &ctx->defaultProfile;
    vSLinkInit(&ctx->userFormats, sizeof(UserFormat), nullptr);
    vSLinkInit(&ctx->plugins, sizeof(PluginFormat), nullptr);
    vSLinkInit(&ctx->profiles, sizeof(Profile), nullptr);
    vSLinkInit(&ctx->envTexts, sizeof(EnvText), nullptr);
    boUsrFmtLoadAll(ctx);
    vPluginLoadAll(ctx, sPluginFolder());

    int formatId = 1;
    if (ini && boHlvInifSetSection(ini, "HlvCnv2")) {
        const char *key = ctx->direction ? "formatid_exp" : "formatid_imp";
        char text[32];
        // An id that is no number is not taken for format 1, and stays in the file.
        if (boHlvInifGetEntry(ini, key, "", text, sizeof text)) {
            const char *end = nullptr;
            const int32_t id = iNumParseInt(text, &end);
            const bool digits = end && end > text && end[-1] >= '0' && end[-1] <= '9';
            while (end && (*end == ' ' || *end == '\t')) ++end;
            if (digits && *end == '\0') {
                formatId = id;
            } else {
                vCnvReportAtCreation(ctx, strCnvMessage("ERROR: %s=%s in the settings file %s is not a format id: "
                                                        "format 1 is used, and the key is left as it is",
                                                        key, text, ctx->settingsIniPath));
                ctx->settingsKept = 1;
            }
        }
        boHlvInifGetEntry(ini, "FileToScan", "", ctx->fileToScan, kCnvPathSize);
    }
    vHlvInifClose(ini);
    // Only a known id becomes the current one; the default profile keeps the id read,
    // so it is written back unchanged when a file is opened.
    ctx->defaultProfile.formatId = formatId;
    if (!boCnvSelectFormatById(ctx, formatId) && ctx->logOn) {
        iLogPrintf("Hlv2conv: WARNING: format-id %i not recognized. (missing plugin ?)", formatId);
    }

    if (!boCnvEnsureCollections(ctx)) {
        vCnvContextFree(ctx);
        return nullptr;
    }

    ctx->useLines = ctx->usePolygons = ctx->usePoints = ctx->useTexts = 1;
    ctx->useTriangleNets = ctx->usePointClouds = 1;
    ctx->importPointCloudAsTriangleNet = 0;
    ctx->writeTextAndPoint = 0;
    ctx->openWrittenFile = 1;
    ctx->sosiSplitQuality = 0;
    ctx->sosiImportAttributesWithPath = 0;
    pCnvSetValidFormats(ctx, "0");

    Profile &def = ctx->defaultProfile;
    def.useFilter = 0;
    def.useXref = 0;
    def.attrMode = kAttrModeAll;
    def.profileName[0] = '\0';
    def.selection = nullptr;
    def.filter = nullptr;

    // Earlier locations win: a personal profile hides a common or system one.
    const int order[] = {kLocationPersonal, kLocationCommon, kLocationSystem};
    for (int location : order) {
        const char *path = sProfIniPath(ctx, location);
        // A profile file that is no regular file was said when the context was made.
        if (path && *path && boPathExists(path) && !boPathIsIrregular(path) &&
            iProfLoadFile(ctx, &ctx->profiles, path, location) < 0) {
            const std::string why = strCnvSettingsFault(path, errno);
            if (!why.empty()) vCnvReportAtCreation(ctx, strCnvSettingsUnreadable("profile file", path, why));
        }
    }

    ctx->objectAttrs = ctx->direction ? pAttrListNew(10) : nullptr;
    ctx->envList = pAttrListNew(10);
    ctx->formatState = nullptr;
    if (!ctx->envList || (ctx->direction && !ctx->objectAttrs)) {
        vCnvContextFree(ctx);
        return nullptr;
    }

    vCnvForceCLocale(ctx);
    return ctx;
}

void vCnvContextFree(ConverterContext *ctx) {
    if (!ctx) return;
    // A file left open is finished through its format, so an export is complete
    // rather than cut off, and the format's state is freed.
    if (ctx->fileOpen) boCnvFileCloseNow(ctx);
    vCnvOutputForget(ctx);
    vCnvDropXrefTable(ctx);

    vLiLinesDelete(ctx->lines);
    vPoPointsDelete(ctx->points);
    vTeTextsDelete(ctx->texts);
    vYgPolygonsDelete(ctx->polygons);
    vTrNetsDelete(ctx->trNets);
    vPtCloudsDelete(ctx->ptClouds);
    ctx->lines = nullptr;
    ctx->points = nullptr;
    ctx->texts = nullptr;
    ctx->polygons = nullptr;
    ctx->trNets = nullptr;
    ctx->ptClouds = nullptr;

    vValCatFree(ctx->valueCatalogue);
    vAttrListFree(ctx->objectAttrs);
    vAttrListFree(ctx->envList);
    vAttrListFree(ctx->pendingReports);
    for (auto *t = static_cast<EnvText *>(ctx->envTexts.head); t; t = t->next) vStrHeapFree(&t->text);
    vSLinkFree(&ctx->envTexts);
    vPluginUnloadAll(ctx);
    free(ctx->validRows);
    ctx->validRows = nullptr;
    ctx->rowsInUse = nullptr;
    vUsrFmtFreeAll(ctx);
    vProfFreeAll(&ctx->profiles);
    vProfClear(&ctx->defaultProfile);
    delete ctx->ledger;
    free(ctx);
    vStrScratchFree();
}

// ---- Environment --------------------------------------------------------------------

namespace {

int envInt(const char *value) {
    return iNumParseInt(value, static_cast<const char **>(nullptr));
}

}  // namespace

void vCnvSetEnvValue(ConverterContext *ctx, const char *key, const char *value) {
    if (!ctx || !ctx->envList || !key) return;
    value = orEmpty(value);
    // Keys are stored cut to the item's name size; look them up the same way, so a
    // long key is stored once.
    char name[kAttrNameSize];
    sStrCopyN(name, key, kAttrNameSize);
    int index = iAttrListIndexOf(ctx->envList, name);
    if (index < 0) {
        boAttrListAdd(ctx->envList, name, value, 1);
    } else {
        boAttrListSetValue(ctx->envList, value, index);
    }

    if (strcmp(name, "USE_LINES") == 0) {
        ctx->useLines = envInt(value);
    } else if (strcmp(name, "USE_POLYGONS") == 0) {
        ctx->usePolygons = envInt(value);
    } else if (strcmp(name, "USE_POINTS") == 0) {
        ctx->usePoints = envInt(value);
    } else if (strcmp(name, "USE_TEXTS") == 0) {
        ctx->useTexts = envInt(value);
    } else if (strcmp(name, "USE_TRIANGLENETS") == 0) {
        ctx->useTriangleNets = envInt(value);
    } else if (strcmp(name, "USE_POINTCLOUDS") == 0) {
        ctx->usePointClouds = envInt(value);
    } else if (strcmp(name, "APPDATA_DIRECT") == 0) {
        ctx->appDataDirect = envInt(value);
    } else if (strcmp(name, "XREF_TABLE") == 0) {
        // The table is looked for in the settings folders only (personal, common,
        // system), as a profile's table is; one found in none of them is expected in the
        // system folder (it may be put there before a file is opened). A value naming a
        // folder is kept whole, so that opening a file says so rather than reading
        // another table of that name.
        Profile &def = ctx->defaultProfile;
        sStrCopyN(def.xrefFile, value, kProfXrefFileSize);
        int location = kLocationNone;
        if (!boCnvXrefNameHasFolder(value)) {
            sCnvFindLocationFile(ctx, value, &location);
            if (location == kLocationNone) location = kLocationSystem;
        }
        def.xrefLocation = location != kLocationNone ? location : -1;
        def.useXref = *value ? 1 : 0;
    } else if (strcmp(name, "SUPER") == 0) {
        ctx->super = envInt(value);
    } else if (strcmp(name, "VALID_FORMATS") == 0) {
        pCnvSetValidFormats(ctx, value);
    } else if (strcmp(name, "IMPORT_POINTCLOUD_AS_TRIANGLENET") == 0) {
        ctx->importPointCloudAsTriangleNet = envInt(value);
    } else if (strcmp(name, "WRITE_TEXT_AND_POINT") == 0) {
        ctx->writeTextAndPoint = envInt(value);
    } else if (strcmp(name, "OPEN_WRITTEN_FILE") == 0) {
        ctx->openWrittenFile = envInt(value);
    } else if (strcmp(name, "HOLD_SIGNALS") == 0) {
        ctx->holdSignals = envInt(value);
    } else if (strcmp(name, "SOSI.SPLITKVALITET") == 0) {
        ctx->sosiSplitQuality = envInt(value);
    } else if (strcmp(name, "SOSI.IMPORTATTRIBUTESWITHPATH") == 0) {
        ctx->sosiImportAttributesWithPath = envInt(value);
    }
}

const char *sCnvGetEnvValue(ConverterContext *ctx, const char *key) {
    if (!ctx || !key) return "";
    char name[kAttrNameSize];
    sStrCopyN(name, key, kAttrNameSize);
    const int index = iAttrListIndexOf(ctx->envList, name);
    if (index < 0) return "";
    const char *value = sAttrListGetValue(ctx->envList, index);
    auto *t = static_cast<EnvText *>(ctx->envTexts.head);
    while (t && strcmp(t->name, name) != 0) t = t->next;
    if (!t) {
        t = static_cast<EnvText *>(pSLinkNew(&ctx->envTexts, nullptr, nullptr));
        if (!t) return "";
        sStrCopyN(t->name, name, kAttrNameSize);
    }
    // The copy changes only when the key was set to another value since.
    if (!t->text || strcmp(t->text, value) != 0) {
        if (!*value) {
            vStrHeapFree(&t->text);
            return "";
        }
        sStrHeapAssign(&t->text, value);
    }
    return t->text ? t->text : "";
}

int boCnvExpandEnvVars(ConverterContext *ctx, char *text, int size) {
    if (!text || size <= 0) return 1;
    // Work on a copy of at most size and at most 511 characters of the text: a key
    // whose closing percent sign lies beyond them is no key.
    char source[512];
    sStrCopyN(source, text, size < static_cast<int>(sizeof source) ? size + 1 : sizeof source);
    std::string out;
    const char *p = source;
    while (*p) {
        const char *close = nullptr;
        if (*p == '%') close = strchr(p + 1, '%');
        if (close) {
            std::string key(p + 1, close);
            out += sCnvGetEnvValue(ctx, key.c_str());
            p = close + 1;
        } else {
            out += *p++;
        }
    }
    sStrCopyN(text, out.c_str(), size);
    return 1;
}

void vCnvForceCLocale(ConverterContext *ctx) {
    const lconv *conv = localeconv();
    if (conv && conv->decimal_point && strcmp(conv->decimal_point, ".") != 0) {
        setlocale(LC_NUMERIC, "C");
        if (ctx && ctx->logOn) iLogPrintf("%s", "hv2cnv: locale has been reset.");
    }
}

std::string strCnvSettingsFault(const char *path, int err) {
    struct stat st {};
    if (!path || !*path || (stat(path, &st) != 0 && errno == ENOENT)) return "";
    if (err == EILSEQ) {
        unsigned char head[2] = {};
        if (FILE *f = fopen(path, "rb")) {
            if (fread(head, 1, 2, f) != 2) head[0] = 0;
            fclose(f);
        }
        if ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))
            return sHlvPoGetText("it is text in UTF-16, which is not read: save it as UTF-8 or ANSI text");
        return sHlvPoGetText("it holds bytes that are no text: it is damaged");
    }
    char reason[256] = "";
    S_GetSystemErrMessage(err, reason, sizeof reason);
    return reason[0] ? reason : sHlvPoGetText("it cannot be read");
}

std::string strCnvSettingsUnreadable(const char *what, const char *path, const std::string &why) {
    return strCnvMessage("ERROR: The %s %s cannot be read (%s): it is not used, and it is not written over",
                         sHlvPoGetText(what), path, why.c_str());
}

void vCnvReportAtCreation(ConverterContext *ctx, const std::string &message) {
    if (!ctx) return;
    if (ctx->logOn) iLogPrintf("%s", message.c_str());
    if (!ctx->pendingReports) ctx->pendingReports = pAttrListNew(2);
    if (ctx->pendingReports) boAttrListAdd(ctx->pendingReports, "", message.c_str(), 1);
}

void vCnvSetErrorCallback(ConverterContext *ctx, ErrorMsgCallback cb) {
    if (!ctx) return;
    ctx->errorMsg = cb;
    if (!cb || !ctx->pendingReports) return;
    AttributeList *pending = ctx->pendingReports;
    ctx->pendingReports = nullptr;
    for (int i = 0; i < iAttrListCount(pending); ++i) cb(sAttrListGetValue(pending, i));
    vAttrListFree(pending);
}

int boCnvXrefNameHasFolder(const char *name) {
    for (const char *p = orEmpty(name); *p; ++p) {
        if (boPathIsSep(static_cast<unsigned char>(*p)) || *p == ':') return 1;
    }
    return 0;
}

// ---- Locations ----------------------------------------------------------------------

const char *sCnvLocationFilePath(ConverterContext *ctx, int location, const char *fileName) {
    fileName = orEmpty(fileName);
    if (!ctx) return fileName;
    switch (location) {
    case kLocationSystem: return sPathJoin(ctx->systemDir, fileName);
    case kLocationCommon: return ctx->commonDir[0] ? sPathJoin(ctx->commonDir, fileName) : nullptr;
    case kLocationPersonal: return sPathJoin(ctx->personalDir, fileName);
    default: return fileName;
    }
}

const char *sProfIniPath(ConverterContext *ctx, int location) {
    if (!ctx) return nullptr;
    switch (location) {
    case kLocationSystem: return ctx->systemProfilesPath;
    case kLocationCommon: return ctx->commonProfilesPath;
    case kLocationPersonal: return ctx->personalProfilesPath;
    default: return nullptr;
    }
}

const char *sCnvFindLocationFile(ConverterContext *ctx, const char *fileName, int *location) {
    if (location) *location = kLocationNone;
    if (!ctx || !fileName || !*fileName) return nullptr;
    const int order[] = {kLocationPersonal, kLocationCommon, kLocationSystem};
    for (int loc : order) {
        const char *dir = loc == kLocationPersonal ? ctx->personalDir
                          : loc == kLocationCommon ? ctx->commonDir
                                                   : ctx->systemDir;
        // A location without a folder holds nothing (rather than the current folder).
        if (!*dir) continue;
        const char *path = sCnvLocationFilePath(ctx, loc, fileName);
        if (path && boPathExists(path)) {
            if (location) *location = loc;
            return path;
        }
    }
    return nullptr;
}
