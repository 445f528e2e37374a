// The import and export roads: the file exports and the per-object services.
#include "core/roads.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/msg.h"
#include "base/path.h"
#include "base/str.h"
#include "core/formats.h"
#include "core/guard.h"
#include "core/ledger.h"
#include "core/output.h"
#include "core/plugin.h"
#include "core/readscope.h"
#include "core/stream.h"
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
    // Messages quote names and values from files: their control characters must not
    // reach a terminal.
    if (ctx && ctx->errorMsg) ctx->errorMsg(strMsgEscapeControls(message).c_str());
}

void vCnvReportErrorText(ConverterContext *ctx, const char *english) {
    vCnvReportError(ctx, sHlvPoGetText(english));
}

void vCnvLog(ConverterContext *ctx, const char *text) {
    if (ctx && ctx->logOn) iLogPrintf("%s", text ? text : "");
}

namespace {

// The host's answer for one object; an object it declines is not to be written, which
// the ledger's check of the write must know.
int declinedIfZero(ConverterContext *ctx, int kind, const void *object, int wanted) {
    if (!wanted) cnvLedger(ctx).declined(kind, object);
    return wanted;
}

}  // namespace

int iCnvCallWriteLineAttr(ConverterContext *ctx, LiLines *lines, LiLine *line) {
    if (!ctx || !ctx->writeLineAttr) return 0;
    return declinedIfZero(ctx, kKindLine, line, ctx->writeLineAttr(ctx, lines, line));
}

int iCnvCallWritePointAttr(ConverterContext *ctx, PoPoints *points, PoPoint *point) {
    if (!ctx || !ctx->writePointAttr) return 0;
    return declinedIfZero(ctx, kKindPoint, point, ctx->writePointAttr(ctx, points, point));
}

int iCnvCallWriteTextAttr(ConverterContext *ctx, TeTexts *texts, TeText *text) {
    if (!ctx || !ctx->writeTextAttr) return 0;
    return declinedIfZero(ctx, kKindText, text, ctx->writeTextAttr(ctx, texts, text));
}

int iCnvCallWritePolygonAttr(ConverterContext *ctx, YgPolygons *polygons, YgPolygon *polygon) {
    if (!ctx || !ctx->writePolygonAttr) return 0;
    return declinedIfZero(ctx, kKindPolygon, polygon, ctx->writePolygonAttr(ctx, polygons, polygon));
}

int iCnvCallWriteTrNetAttr(ConverterContext *ctx, TrNets *nets, TrNet *net) {
    if (!ctx || !ctx->writeTrNetAttr) return 0;
    return declinedIfZero(ctx, kKindTrNet, net, ctx->writeTrNetAttr(ctx, nets, net));
}

int iCnvCallWritePtCloudAttr(ConverterContext *ctx, PtClouds *clouds, PtCloud *cloud) {
    if (!ctx || !ctx->writePtCloudAttr) return 0;
    return declinedIfZero(ctx, kKindPtCloud, cloud, ctx->writePtCloudAttr(ctx, clouds, cloud));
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

const FormatEntries &cnvActiveEntries(const ConverterContext *ctx) {
    return ctx->fileOpen ? ctx->openEntries : ctx->entries;
}

int iCnvActiveFormatId(const ConverterContext *ctx) {
    return ctx->fileOpen ? ctx->openFormatId : ctx->currentFormatId;
}

namespace {

// "1 text, 1 polygon and 2 triangle nets": the objects of each kind counted.
std::string objectList(const long counts[CnvLedger::kObjectKinds]) {
    std::vector<std::string> parts;
    for (int k = 0; k < CnvLedger::kObjectKinds; ++k) {
        if (counts[k] > 0) parts.push_back(strCnvObjectCount(k, counts[k]));
    }
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += i + 1 == parts.size() ? sHlvPoGetText(" and ") : ", ";
        text += parts[i];
    }
    return text;
}

// The core's check of a write at its close: objects handed to the writer that it
// neither wrote, nor was told by the host to leave out, nor counted as a loss are said
// here, so that no writer drops objects unnoticed. A write that took none of the objects
// the host wanted written puts nothing in place: false.
bool checkWritten(ConverterContext *ctx) {
    CnvLedger &ledger = cnvLedger(ctx);
    long unexplained[CnvLedger::kObjectKinds] = {};
    long wanted = 0, written = 0;
    bool any = false;
    for (int k = 0; k < CnvLedger::kObjectKinds; ++k) {
        unexplained[k] = ledger.unexplained(k);
        any = any || unexplained[k] > 0;
        written += ledger.writtenCount(k);
        wanted += ledger.handedCount(k) - ledger.declinedCount(k);
    }
    if (any) ledger.note(strCnvMessage("%s not written", objectList(unexplained).c_str()));
    if (wanted <= 0 || written > 0) return true;
    ledger.note(sHlvPoGetText("the format takes none of the objects, so nothing is written"));
    return false;
}

}  // namespace

int boCnvFileCloseNow(ConverterContext *ctx) {
    if (!ctx->fileOpen) {
        vCnvReportErrorText(ctx, "ERROR: Cannot close: no file is open");
        return 0;
    }
    int result = 0;
    CnvLedger &ledger = cnvLedger(ctx);
    if (ctx->fileOpen && ctx->emptyInput) {
        result = 1;
    } else {
        CnvLedgerRoad road(ctx);
        if (iCnvActiveFormatId(ctx) >= kPluginFirstId) result = boPluginClose(ctx);
        if (const CnvCloseEntry close = cnvActiveEntries(ctx).close) {
            CnvOutputScope scope(ctx);
            result = close(ctx);
        }
    }
    // A write that failed already puts nothing in place: what it did not write is no news.
    if (ctx->direction && ctx->fileOpen && result && !boCnvOutputFailed(ctx) && !checkWritten(ctx)) result = 0;
    ledger.say();
    // What the write made is put in place only now, and only when all of it succeeded.
    if (ctx->direction) result = boCnvOutputCommit(ctx, result);
    if (result && ctx->openAfterClose) vCnvShellOpen(ctx->filePath);
    ctx->openAfterClose = 0;
    vCnvDropXrefTable(ctx);
    ctx->fileOpen = 0;
    ctx->emptyInput = 0;
    ctx->fileRead = 0;
    return result;
}

std::string strCnvPathTooLong(const char *path) {
    path = path ? path : "";
    return strCnvMessage("ERROR: The path is too long (%d characters, at most %d): %s",
                         static_cast<int>(strlen(path)), kCnvPathSize - 1, path);
}

// ---- The roads ----------------------------------------------------------------------

namespace {

std::string withReason(std::string message, const std::string &reason) {
    if (!reason.empty()) {
        if (!message.empty() && message.back() != ' ') message += ' ';
        message += "(" + reason + ")";
    }
    return message;
}

// What reading and compiling a table found (rules left out, rules that never match)
// goes into the message of the read or write the table serves; a table of many such
// rules gives its first ones and their count, the rest to the log.
void noteTable(ConverterContext *ctx, const XrefTable *table) {
    constexpr int kShown = 20;
    const int count = iXrefTableNoteCount(table);
    CnvLedger &ledger = cnvLedger(ctx);
    for (int i = 0; i < count && i < kShown; ++i) ledger.note(sXrefTableNote(table, i));
    for (int i = kShown; i < count; ++i) ledger.detail(sXrefTableNote(table, i));
    if (count > kShown) ledger.note(strCnvMessage("and %d more X-ref rules of the kind", count - kShown), true);
}

// Loads the current profile's cross-reference table; 0 after reporting why not.
bool loadXrefTable(ConverterContext *ctx) {
    const Profile &prof = *ctx->currentProfile;
    if (boCnvXrefNameHasFolder(prof.xrefFile)) {
        vCnvReportErrorF(ctx,
                         "ERROR: The X-ref table '%s' is named with a folder: name the file "
                         "only; tables are looked for in the personal, common and system "
                         "settings folders",
                         prof.xrefFile);
        return false;
    }
    // A table that is not where it was found (or, named by XREF_TABLE, was to be put) is
    // looked for again in the three folders.
    int location = prof.xrefLocation;
    if (location != -1 && prof.xrefFile[0]) {
        const char *dir = location == kLocationSystem     ? ctx->systemDir
                          : location == kLocationCommon   ? ctx->commonDir
                          : location == kLocationPersonal ? ctx->personalDir
                                                          : "";
        const char *path = *dir ? sCnvLocationFilePath(ctx, location, prof.xrefFile) : nullptr;
        if ((!path || !boPathExists(path)) && !sCnvFindLocationFile(ctx, prof.xrefFile, &location)) location = -1;
    }
    if (location == -1) {
        const auto folder = [](const char *dir) { return std::string(*dir ? dir : sHlvPoGetText("(none)")); };
        vCnvReportErrorF(ctx,
                         "ERROR: Could not locate Xref-table '%s' in the personal folder %s, the common "
                         "folder %s or the system folder %s",
                         prof.xrefFile, folder(ctx->personalDir), folder(ctx->commonDir), folder(ctx->systemDir));
        return false;
    }
    if (!prof.xrefFile[0]) {
        vCnvReportErrorText(ctx, "ERROR: Missing X-ref filename");
        return false;
    }
    vCnvDropXrefTable(ctx);
    ctx->xrefTable = pXrefTableNew();
    // Only a settings folder holds tables: a location without its folder is none (its
    // bare file name would be read from the working directory).
    const char *folder = location == kLocationSystem     ? ctx->systemDir
                         : location == kLocationCommon   ? ctx->commonDir
                         : location == kLocationPersonal ? ctx->personalDir
                                                         : "";
    const char *located = *folder ? sCnvLocationFilePath(ctx, location, prof.xrefFile) : nullptr;
    const std::string path = located ? located : prof.xrefFile;
    // An empty file is no table (a file cut to nothing, or made by mistake): converting
    // without its rules would pass every object through unchanged.
    struct stat st {};
    const bool empty = located && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
    if (!ctx->xrefTable || !located || empty || iXrefTableRead(ctx->xrefTable, path.c_str()) == -1) {
        // Why: the file itself (missing, empty, a folder, a device), or what reading found.
        std::string reason = !located ? std::string()
                             : empty  ? std::string(sHlvPoGetText("it is empty"))
                                      : strCnvUnreadableFile(path.c_str());
        if (located && reason.empty() && ctx->xrefTable && iXrefTableNoteCount(ctx->xrefTable) > 0)
            reason = sXrefTableNote(ctx->xrefTable, 0);
        if (located && reason.empty()) reason = strCnvSettingsFault(path.c_str(), errno);
        vCnvDropXrefTable(ctx);
        vCnvReportError(ctx, withReason(strCnvMessage("ERROR: cant open x-ref file: %s", path.c_str()), reason).c_str());
        return false;
    }
    vXrefTableCompile(ctx->xrefTable, ctx->direction ? 0 : 1);
    noteTable(ctx, ctx->xrefTable);
    return true;
}

}  // namespace

std::string strCnvUnreadableFile(const char *path) {
    struct stat st {};
    char reason[256] = "";
    if (stat(path, &st) != 0) {
        S_GetSystemErrMessage(errno, reason, sizeof reason);
        return reason[0] ? reason : sHlvPoGetText("it cannot be found");
    }
    if (S_ISDIR(st.st_mode)) return sHlvPoGetText("it is a folder, not a file");
    if (!S_ISREG(st.st_mode)) return sHlvPoGetText("it is not a regular file");
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        S_GetSystemErrMessage(errno, reason, sizeof reason);
        return reason[0] ? reason : sHlvPoGetText("it cannot be read");
    }
    ::close(fd);
    return "";
}

bool boCnvRefuseIrregularFile(ConverterContext *ctx, const char *path) {
    if (!boPathIsIrregular(path)) return false;
    vCnvReportError(ctx, withReason(strCnvMessage("ERROR: Failed to open %s !", path), strCnvUnreadableFile(path)).c_str());
    return true;
}

namespace {

// A regular file of 0 bytes that can be read. Its size alone is no proof (the kernel's
// own files say 0): a read must find its end at once.
bool isEmptyFile(const char *path) {
    struct stat st {};
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return false;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char byte;
    const ssize_t n = read(fd, &byte, 1);
    close(fd);
    if (n != 0) return false;
    // A file of a set (companions of the same name beside it, such as set.gdi or set.shx)
    // is never empty as a whole: its 0 bytes are damage its format says.
    const std::string whole = path;
    const size_t slash = whole.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : whole.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? whole : whole.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return true;
    const std::string stem = name.substr(0, dot + 1);
    bool companion = false;
    if (DIR *folder = opendir(dir.c_str())) {
        while (const dirent *entry = readdir(folder)) {
            if (name != entry->d_name && std::strncmp(entry->d_name, stem.c_str(), stem.size()) == 0) companion = true;
        }
        closedir(folder);
    }
    return !companion;
}


// The system's text of the last failed read of this thread.
std::string readFailureText() {
    if (iPathLastReadFailure() == kStrmErrUtf16)
        return sHlvPoGetText("it is text in UTF-16, which is not read: save it as UTF-8 or ANSI text");
    char reason[256] = "";
    S_GetSystemErrMessage(iPathLastReadFailure(), reason, sizeof reason);
    return reason[0] ? reason : sHlvPoGetText("read error");
}

int fileOpen(ConverterContext *ctx, const char *path, const char *mode, int flags) {
    path = path ? path : "";
    mode = mode ? mode : "";
    // Cut, the path would name another file.
    if (strlen(path) >= static_cast<size_t>(kCnvPathSize)) {
        vCnvReportError(ctx, strCnvPathTooLong(path).c_str());
        return 0;
    }
    // A host that opens again without closing: the file still open is finished through
    // the format that opened it first (its state would otherwise leak, and a file
    // being written would never be completed).
    if (ctx->fileOpen && !boCnvFileCloseNow(ctx)) {
        vCnvReportErrorF(ctx, "ERROR: Failed to close %s ", ctx->filePath);
        return 0;
    }
    // A settings file that could not be read as it is stays as it is.
    if (!ctx->systemMode && !ctx->settingsKept && ctx->currentProfile == &ctx->defaultProfile) {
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
    // The ledger of this file's read or write: from the open to the read's end or the
    // close.
    {
        const char *name = sCnvFormatName(ctx, ctx->currentFormatId);
        cnvLedger(ctx).start(name ? name : "", ctx->filePath);
    }

    if (ctx->currentProfile->useXref && !loadXrefTable(ctx)) return 0;

    CnvLedgerRoad road(ctx);
    const bool plugin = ctx->currentFormatId >= kPluginFirstId;
    if (!plugin && !ctx->entries.open) {
        vCnvReportError(ctx, "Conversion: I am not initiated correctly!!");
        return 0;
    }
    // An input must be a file that can be read, whichever format reads it (a plug-in's
    // too): anything else would read as an empty file.
    const std::string unreadable = ctx->direction ? "" : strCnvUnreadableFile(path);
    if (!unreadable.empty()) {
        vCnvReportError(ctx,
                        withReason(strCnvMessage("ERROR: Failed to open %s !", ctx->filePath), unreadable).c_str());
        return 0;
    }
    // An empty input holds no objects in any format: it is read as such, by one rule for
    // every format (a format's open would take it for a damaged file of its own).
    ctx->emptyInput = !ctx->direction && isEmptyFile(path);
    if (ctx->emptyInput) {
        // Nothing to open: the read and the close find nothing either.
    } else if (plugin) {
        if (!boPluginOpen(ctx, path, ctx->direction)) {
            cnvLedger(ctx).say();
            vCnvReportErrorF(ctx, "ERROR: Failed to open %s !", ctx->filePath);
            return 0;
        }
    } else {
        const unsigned failuresBefore = uPathReadFailureCount();
        const unsigned outputFailuresBefore = uCnvOutputFailureCount();
        int opened = 0;
        {
            CnvOutputScope scope(ctx);
            opened = ctx->entries.open(ctx, path, mode, flags);
        }
        // A reader that reads at its open and meets a read error has not opened the file.
        const bool failedRead = uPathReadFailureCount() != failuresBefore;
        if (!opened || failedRead) {
            if (opened && ctx->entries.close) ctx->entries.close(ctx);
            // Whatever the failed open made is removed; earlier files stay.
            if (ctx->direction) boCnvOutputCommit(ctx, 0);
            const std::string reason = failedRead      ? readFailureText()
                                       : ctx->direction ? strCnvOutputFailureSince(outputFailuresBefore, path)
                                                        : "";
            cnvLedger(ctx).say();
            vCnvReportError(ctx, withReason(strCnvMessage("ERROR: Failed to open %s !", ctx->filePath), reason)
                                     .c_str());
            return 0;
        }
    }
    // The file stays with the format that opened it until it is closed.
    ctx->openEntries = ctx->entries;
    ctx->openFormatId = ctx->currentFormatId;
    ctx->fileOpen = 1;
    ctx->fileRead = 0;
    return 1;
}

// The display name of the format the roads use now (the opener's while a file is open).
const char *formatName(ConverterContext *ctx) {
    const char *name = sCnvFormatName(ctx, iCnvActiveFormatId(ctx));
    return name ? name : "";
}

int fileReadData(ConverterContext *ctx) {
    if (ctx->direction) {
        vCnvReportError(ctx, "Programmer did a booboo. (Inititalized for writing)");
        return 0;
    }
    // A format that cannot read says so first (hosts ask this way whether one reads).
    const bool plugin = iCnvActiveFormatId(ctx) >= kPluginFirstId;
    if (!plugin && !cnvActiveEntries(ctx).read) {
        vCnvReportErrorF(ctx, "Reading format %s not supported", formatName(ctx));
        return 0;
    }
    if (!ctx->fileOpen) {
        vCnvReportErrorText(ctx, "ERROR: Cannot read: no file is open");
        return 0;
    }
    // A second read of the same open file is refused rather than read again: it would
    // add every object a second time, and a host that meant another file learns that
    // it did not open it. The collections stay as the first read left them.
    if (ctx->fileRead) {
        vCnvReportErrorF(ctx, "ERROR: %s has already been read; open it again to read it once more",
                         ctx->filePath);
        return 0;
    }
    // A host that took the collections with APPDATA_DIRECT gets new ones, so a reader
    // never creates objects in a collection that is gone.
    if (!boCnvEnsureCollections(ctx)) {
        vCnvReportErrorF(ctx, "ERROR: Failed to read %s ", ctx->filePath);
        return 0;
    }
    const FormatEntries &entries = cnvActiveEntries(ctx);
    CnvLedger &ledger = cnvLedger(ctx);
    if (ctx->fileOpen && ctx->emptyInput) {
        ledger.say();
    } else if (plugin) {
        int read = 0;
        {
            CnvLedgerRoad road(ctx);
            CnvReadScope scope(ctx);
            ctx->fileRead = 1;
            read = boPluginRead(ctx);
        }
        ledger.say();
        if (!read) return 0;
    } else {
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
        const unsigned failuresBefore = uPathReadFailureCount();
        const unsigned leftOutBefore = uTextRdLinesLeftOut();
        int read = 0;
        {
            CnvLedgerRoad road(ctx);
            CnvReadScope scope(ctx);
            ctx->fileRead = 1;
            read = entries.read(ctx);
        }
        if (const unsigned leftOut = uTextRdLinesLeftOut() - leftOutBefore) {
            ledger.note(leftOut == 1 ? strCnvMessage("a line longer than %d characters was left out",
                                                     static_cast<int>(kTextRdLineMax))
                                     : strCnvMessage("%d lines longer than %d characters were left out",
                                                     static_cast<int>(leftOut), static_cast<int>(kTextRdLineMax)));
        }
        ledger.say();
        // A read error ends a reader's input like its end: the road still tells.
        const bool failedRead = uPathReadFailureCount() != failuresBefore;
        if (!read || failedRead) {
            vCnvReportError(ctx, withReason(strCnvMessage("ERROR: Failed to read %s ", ctx->filePath),
                                            failedRead ? readFailureText() : "")
                                     .c_str());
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
    const FormatEntries &entries = cnvActiveEntries(ctx);
    const bool plugin = iCnvActiveFormatId(ctx) >= kPluginFirstId;
    // Every write refused while a file is open marks the output failed, so that the
    // close puts nothing the open made (an empty file) over the target. The format's
    // own refusals come first, open file or not (hosts ask this way whether one writes).
    const auto refuse = [ctx] {
        if (ctx->fileOpen) vCnvOutputFail(ctx);
        return 0;
    };
    if (!plugin && !entries.write) {
        vCnvReportErrorF(ctx, "Writing format %s not supported", formatName(ctx));
        return refuse();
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
            return refuse();
        }
    }
    if (!ctx->fileOpen) {
        vCnvReportErrorText(ctx, "ERROR: Cannot write: no file is open");
        return 0;
    }
    // What the write is handed, for the check at the close.
    CnvLedger &ledger = cnvLedger(ctx);
    ledger.handed(kKindLine, iLiLinesGetCount(lines));
    ledger.handed(kKindPoint, iPoPointsGetCount(points));
    ledger.handed(kKindText, iTeTextsGetCount(texts));
    ledger.handed(kKindPolygon, iYgPolygonsGetCount(polygons));
    ledger.handed(kKindTrNet, iTrNetsGetCount(trNets));
    ledger.handed(kKindPtCloud, iPtCloudsGetCount(ptClouds));
    CnvLedgerRoad road(ctx);
    if (plugin) return boPluginWrite(ctx, lines, points, texts, polygons, trNets, ptClouds);
    vCnvGrowWriteExtent(ctx, points, lines, polygons, texts, trNets, ptClouds);
    if (ctx->logOn) {
        std::string line = "Starting export, format: ";
        line += formatName(ctx);
        if (ctx->currentProfile->useXref) line += ", xref table enabled";
        if (line.size() > 511) line.resize(511);
        vCnvLog(ctx, line.c_str());
    }
    const unsigned outputFailuresBefore = uCnvOutputFailureCount();
    int written = 0;
    {
        CnvOutputScope scope(ctx);
        written = entries.write(ctx, lines, points, texts, polygons, trNets, ptClouds);
    }
    if (written) {
        if ((entries.flags & kFormatFlagOpenAfterWrite) && ctx->openWrittenFile) ctx->openAfterClose = 1;
        return 1;
    }
    // A failed write puts nothing in place at the close: the earlier file stays.
    vCnvOutputFail(ctx);
    vCnvReportError(ctx, withReason(strCnvMessage("ERROR: Failed to write %s ", ctx->filePath),
                                    strCnvOutputFailureSince(outputFailuresBefore, ctx->filePath))
                             .c_str());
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

int iCnvGetWrittenObjectCount(ConverterContext *ctx, int kind) {
    if (!ctx || !ctx->direction || kind < kKindLine || kind > kKindPtCloud) return -1;
    const long n = cnvLedger(ctx).writtenCount(kind);
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
}

const char *sCnvGetWrittenFile(ConverterContext *ctx, int index) {
    if (!ctx || index < 0) return nullptr;
    return cnvGuard<const char *>(nullptr, [&]() -> const char * {
        const std::vector<std::string> &files = cnvOutputWritten(ctx);
        return static_cast<size_t>(index) < files.size() ? files[static_cast<size_t>(index)].c_str() : nullptr;
    });
}

void vCnvRemovePendingOutputs(void) {
    vCnvOutputRemovePending();
}

int boCnvFileClearData(ConverterContext *ctx) {
    if (!ctx) return 0;
    return cnvGuard(0, [&] { return fileClearData(ctx); });
}

int boCnvGetFileExtent(ConverterContext *ctx, const char *path, double extent[4]) {
    if (!ctx || !extent) return 0;
    return cnvGuard(0, [&] {
        if (!ctx->entries.getExtent || boCnvRefuseIrregularFile(ctx, path)) return 0;
        return ctx->entries.getExtent(ctx, path ? path : "", extent);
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
