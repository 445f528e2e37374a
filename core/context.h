// The converter context: the record of one conversion, created by pCnvInit2 for one
// direction and passed to every export and every format entry; the format table's
// records; and the environment keys and settings locations the core interprets.
//
// Invariants: currentProfile is never null; rowsInUse points at rowsInUseCount rows;
// objectAttrs exists exactly in a writing context; the context owns every member
// pointer except rowsInUse when it points at the constant table, userData and the
// callbacks. Path members hold at most 255 characters.
#pragma once

#include <string>

#include "base/geom/types.h"
#include "base/lists.h"
#include "core/attrlist.h"
#include "core/profile.h"
#include "include/hv2cnv.h"
#include "platform/hv2gr/hv2gr.h"

class CnvLedger;
struct FormatRow;
struct ValueCatalogue;
struct XrefTable;

// ---- Format entries -----------------------------------------------------------------

// open (ctx, path, mode text, flags): 1 opened, 0 failed; keeps its per-file state in
// formatState. A writing context creates or truncates the output.
using CnvOpenEntry = int (*)(ConverterContext *ctx, const char *path, const char *mode,
                             int flags);
// close (ctx): frees formatState and sets it to null; its result is boCnvFileClose's.
using CnvCloseEntry = int (*)(ConverterContext *ctx);
// read (ctx): reads the whole open file into the context's collections; 1/0.
using CnvReadEntry = int (*)(ConverterContext *ctx);
// write (ctx, lines, points, texts, polygons, triangle nets, point clouds; each may be
// null): writes the collections to the open file; 1/0.
using CnvWriteEntry = int (*)(ConverterContext *ctx, LiLines *lines, PoPoints *points,
                              TeTexts *texts, YgPolygons *polygons, TrNets *trNets,
                              PtClouds *ptClouds);
// export / import options dialog (ctx, format id, rows in use, their count): the
// dialog's result.
using CnvOptionsEntry = int (*)(ConverterContext *ctx, int formatId, const FormatRow *rows,
                                int rowCount);
// scan attributes (ctx, path, index of the row among the rows in use, rows in use):
// records attribute names and values of the file in the context's valueCatalogue.
using CnvScanEntry = int (*)(ConverterContext *ctx, const char *path, int rowIndex,
                             const FormatRow *rows);
// get extent (ctx, path, min x, min y, max x, max y): 1 filled, 0 cannot tell.
using CnvExtentEntry = int (*)(ConverterContext *ctx, const char *path, double extent[4]);

// Row flag bit 0: after a successful write the written file is opened with the
// desktop's default program.
inline constexpr int kFormatFlagOpenAfterWrite = 1;

// One built-in format. A null entry is an entry the format lacks.
struct FormatRow {
    int id;
    int flags;
    const char *name;
    const char *extensions;  // ';'-separated, lower case, no dot; the first is the default
    CnvOpenEntry open;
    CnvCloseEntry close;
    CnvReadEntry read;
    CnvWriteEntry write;
    CnvOptionsEntry exportOptions;
    CnvOptionsEntry importOptions;
    CnvScanEntry scanAttributes;
    CnvExtentEntry getExtent;
    int multiLayerExport;
};

// The current format's entries, as the roads call them.
struct FormatEntries {
    CnvOpenEntry open;
    CnvCloseEntry close;
    CnvReadEntry read;
    CnvWriteEntry write;
    CnvOptionsEntry exportOptions;
    CnvOptionsEntry importOptions;
    CnvScanEntry scanAttributes;
    CnvExtentEntry getExtent;
    int multiLayerExport;
    int flags;
};

inline constexpr int kCnvPathSize = 256;
inline constexpr int kCnvModeSize = 10;
inline constexpr int kCnvTableRows = 24;

// Object kinds.
enum ObjectKind {
    kKindLine = 0,
    kKindPoint = 1,
    kKindText = 2,
    kKindPolygon = 3,
    kKindTrNet = 4,
    kKindPtCloud = 5,
};

struct ConverterContext {
    int direction;  // 0 reading (import), nonzero writing (export); never changes
    int writtenLayers;
    int logOn;
    int systemMode;
    char filePath[kCnvPathSize];
    char fileToScan[kCnvPathSize];
    char settingsIniPath[kCnvPathSize];
    char systemDir[kCnvPathSize];
    char personalDir[kCnvPathSize];
    char commonDir[kCnvPathSize];
    char personalProfilesPath[kCnvPathSize];
    char systemProfilesPath[kCnvPathSize];
    char commonProfilesPath[kCnvPathSize];
    char systemUserDefPath[kCnvPathSize];
    char userDefPath[kCnvPathSize];
    char modeText[kCnvModeSize];
    Rect2d writeExtent;
    LiLines *lines;
    PoPoints *points;
    TeTexts *texts;
    YgPolygons *polygons;
    TrNets *trNets;
    PtClouds *ptClouds;
    int useLines;
    int usePolygons;
    int usePoints;
    int useTexts;
    int useTriangleNets;
    int usePointClouds;
    int appDataDirect;
    int importPointCloudAsTriangleNet;
    int writeTextAndPoint;
    FormatEntries entries;
    WriteAttrCallback writePointAttr;
    WriteAttrCallback writeLineAttr;
    WriteAttrCallback writeTextAttr;
    WriteAttrCallback writePolygonAttr;
    WriteAttrCallback writeTrNetAttr;
    WriteAttrCallback writePtCloudAttr;
    ErrorMsgCallback errorMsg;
    TickCallback tick;
    OpenDocumentationCallback openDocumentation;
    int rowsInUseCount;
    int currentFormatId;
    FormatRow *validRows;  // owned; null while the whole table is in use
    const FormatRow *rowsInUse;
    SLinkList userFormats;  // of UserFormat
    SLinkList plugins;      // of PluginFormat
    ValueCatalogue *valueCatalogue;
    AttributeList *objectAttrs;
    AttributeList *envList;
    SLinkList profiles;  // of Profile
    XrefTable *xrefTable;
    Profile *currentProfile;
    Profile defaultProfile;
    void *formatState;
    void *userData;
    int super;
    Rect2d readExtent;
    int readExtentSet;
    int sosiSplitQuality;
    int sosiImportAttributesWithPath;
    // 1 from a successful boCnvFileOpen to boCnvFileClose, so that pCnvFree can finish
    // a file the host left open.
    int fileOpen;
    // The entries and id of the format that opened the file now open: the roads read,
    // write and close that file through them even when the host chooses another format
    // (or a profile of another format) while it is open.
    FormatEntries openEntries;
    int openFormatId;
    // The file open for reading is empty (0 bytes): it holds no objects in any format, so
    // no format entry sees it and its read succeeds with nothing.
    int emptyInput;
    // 1 once boCnvFileReadData has read the file now open: a second read would add every
    // object again.
    int fileRead;
    // OPEN_WRITTEN_FILE: 0 keeps a format whose row asks for it from opening the written
    // file with the desktop's program (batch use); 1 at creation.
    int openWrittenFile;
    // HOLD_SIGNALS: 1 leaves the terminating signals blocked in the closing thread once
    // a close began to put files in place (core/output.cpp); 0 at creation.
    int holdSignals;
    // What the context found in its settings files and could not read: such a file is
    // never written over (the open's format id, the saved user formats), so that what
    // it holds stays for the user to mend. settingsKept: hlv2cnv.ini (or its format id);
    // userDefsKept: the user formats' own cnvusrdef.ini (or one of its definitions).
    int settingsKept;
    int userDefsKept;
    // A write entry succeeded on the file now open: the desktop's program is started
    // for it once the close has put it in place.
    int openAfterClose;
    // What went wrong while the context was made (a folder or log path that does not
    // fit), for the error callback: reported as soon as one is registered.
    AttributeList *pendingReports;
    // Copies of the values handed out by sCnvGetEnv, one per key (EnvText): envList's
    // items move when it grows, but a value handed out must stay valid until its key
    // is set again.
    SLinkList envTexts;
    // The ledger of losses of the read or write under way (core/ledger.h); made on
    // first use, owned.
    CnvLedger *ledger;
};

struct EnvText {
    EnvText *next;
    char name[kAttrNameSize];
    char *text;  // heap copy
};

// ---- Creation and environment -------------------------------------------------------

// The body of pCnvInit2 / pCnvFree without the export guard.
ConverterContext *pCnvContextNew(const char *personalDir, const char *systemDir,
                                 const char *commonDir, const char *logFile, int exportFlag);
void vCnvContextFree(ConverterContext *ctx);

// The bodies of vCnvSetEnv and sCnvGetEnv. Keys are cut to 59 characters both when
// stored and when looked up.
void vCnvSetEnvValue(ConverterContext *ctx, const char *key, const char *value);
const char *sCnvGetEnvValue(ConverterContext *ctx, const char *key);

// Makes new, empty host collections for every kind the context no longer holds (after
// the host took them with APPDATA_DIRECT). 0 when the host library refuses one.
int boCnvEnsureCollections(ConverterContext *ctx);

// Location paths: 1 system, 2 common (null when no common folder was given),
// 3 personal; any other location returns fileName itself. In the scratch ring.
const char *sCnvLocationFilePath(ConverterContext *ctx, int location, const char *fileName);
// cnvprofiles.ini of location 1, 2 or 3; null for any other value.
const char *sProfIniPath(ConverterContext *ctx, int location);
// The first existing fileName among personal, common and system folder, with its
// location 3, 2 or 1 (scratch ring); null and location 0 when none exists.
const char *sCnvFindLocationFile(ConverterContext *ctx, const char *fileName, int *location);
// 1 when an X-ref table name holds a folder part (a separator or a drive colon): tables
// are named by their file name and found in the settings folders.
int boCnvXrefNameHasFolder(const char *name);
// Replaces every %KEY% of text by the key's environment value (an unset key by
// nothing, the percent signs dropped); at most 511 characters of text are read and the
// result is cut to size-1 characters. 1.
int boCnvExpandEnvVars(ConverterContext *ctx, char *text, int size);
// Sets the process's numeric locale to "C" when its decimal point is not '.'.
void vCnvForceCLocale(ConverterContext *ctx);

// Why a settings file that pHlvInifOpen just refused cannot be read (err: the errno
// value it left): the system's text, or what the file is instead of ini text. "" when
// the file is not there (nothing to say: its defaults hold).
std::string strCnvSettingsFault(const char *path, int err);
// "ERROR: The <what> <path> cannot be read (<why>): it is not used, and it is not
// written over", said once by each context that finds it.
std::string strCnvSettingsUnreadable(const char *what, const char *path, const std::string &why);

// A problem met while the context is made: logged when the context logs, and kept for
// the error callback, which gets it as soon as the host registers one.
void vCnvReportAtCreation(ConverterContext *ctx, const std::string &message);
// Registers the host's error callback and hands it what vCnvReportAtCreation kept.
void vCnvSetErrorCallback(ConverterContext *ctx, ErrorMsgCallback cb);

// The folder of the loaded module file (of this code), without a trailing separator,
// as a full path (found once, while the working directory is still the one the module
// was loaded from); "" when it cannot be found.
const char *sCnvModuleDir();
// The full path of the loaded module file; "" when it cannot be found.
const char *sCnvModulePath();
