/*
 * hv2cnv: the file-format conversion module, as a host application sees it.
 *
 * A host drives every conversion through one converter context, created for one
 * direction (0 reading a foreign file into host objects, nonzero writing host objects
 * to a foreign file) and freed with pCnvFree:
 *
 *   1. create:   pCnvInit2 (or pCnvInit) with the settings folders and a log file;
 *   2. register: the error, tick and documentation callbacks, vCnvSetUdata, and for
 *                writing the six write-attribute callbacks; then vCnvSetEnv keys;
 *   3. choose:   boCnvSetProfile, or boCnvChooseFormatByID / ...ByExtension;
 *   4. open:     boCnvFileOpen;
 *   5. transfer: reading: boCnvFileReadData, then pCnvGetLines ... pCnvGetPtClouds;
 *                writing: boCnvFileWriteData3 (once per layer for a multi-layer format);
 *   6. close:    boCnvFileClose;
 *   7. free:     pCnvFree.
 * Steps 3 to 6 may be repeated on one context for further files.
 *
 * Conventions: "bo" functions return 1 for success and 0 for failure; "s" functions
 * return texts owned by the module; "p" a pointer; "v" nothing. Failures are reported
 * to the error callback (texts translated by the host's text lookup) and, when a log
 * file was named, to the log. Texts are 8-bit Windows-1252. A context is used by one
 * thread at a time. Every function but vCnvSetOwnerHelpFilePath needs a context made
 * by pCnvInit/pCnvInit2 and not yet freed.
 *
 * Collections and objects are the host geometry library's handles (lines, points,
 * texts, polygons, triangle nets, point clouds), passed as opaque pointers.
 */
#ifndef HV2CNV_H
#define HV2CNV_H

#if !defined(HV2CNV_API)
#define HV2CNV_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ConverterContext ConverterContext;

/* Room the host supplies to boCnvGetFormatInfoById: a display name and an extension
 * list are cut to fit these sizes (terminator included). */
#define HV2CNV_FORMAT_NAME_SIZE 100
#define HV2CNV_FORMAT_EXT_SIZE 256

/* Every user-visible error of the module and its formats. */
typedef void (*ErrorMsgCallback)(const char *message);
/* Called once per object read or written. */
typedef void (*TickCallback)(ConverterContext *ctx);
/* Receives a help topic path beginning "/hv2conv/contents/". */
typedef void (*OpenDocumentationCallback)(const char *topicPath);
/* Export: supplies the object's attributes with vCnvPutAttr and answers nonzero when
 * the object is to be written. */
typedef int (*WriteAttrCallback)(ConverterContext *ctx, void *collection, void *object);

/* ---- Context -------------------------------------------------------------------- */

/* pCnvInit2 with no common folder; a personal folder that is empty or whose last
 * component is "sys" (any case) puts the context in system mode (the settings file
 * hlv2cnv.ini is never written). Null only when memory runs out. */
HV2CNV_API ConverterContext *pCnvInit(const char *personalDir, const char *systemDir,
                                      const char *logFile, int exportFlag);
/* A new context: settings from personalDir/hlv2cnv.ini (none without a personal
 * folder), profiles from cnvprofiles.ini of the personal, common and system folders, and
 * six empty host collections. A folder, settings file or log path longer than 255
 * characters is not used (never cut): the error callback hears of it when registered. */
HV2CNV_API ConverterContext *pCnvInit2(const char *personalDir, const char *systemDir,
                                       const char *commonDir, const char *logFile,
                                       int exportFlag);
/* Frees everything the context still owns (an open file is closed first); null. */
HV2CNV_API ConverterContext *pCnvFree(ConverterContext *ctx);
/* Stores an environment key (name cut to 59, value to 9999 characters) and applies the
 * known keys: USE_LINES, USE_POLYGONS, USE_POINTS, USE_TEXTS, USE_TRIANGLENETS,
 * USE_POINTCLOUDS (0 leaves that kind out of every read), APPDATA_DIRECT, XREF_TABLE (a
 * table file name, looked for in the personal, common and system folders; a name with a
 * folder makes the open fail), SUPER, VALID_FORMATS, IMPORT_POINTCLOUD_AS_TRIANGLENET,
 * WRITE_TEXT_AND_POINT, SOSI.SPLITKVALITET, SOSI.IMPORTATTRIBUTESWITHPATH,
 * OPEN_WRITTEN_FILE (0: a format that opens its written file in the desktop's viewer
 * does not, for batch use; 1 by default), HOLD_SIGNALS (see boCnvFileClose). */
HV2CNV_API void vCnvSetEnv(ConverterContext *ctx, const char *key, const char *value);
/* The stored value, "" when the key was never set; valid until the key is set again. */
HV2CNV_API const char *sCnvGetEnv(ConverterContext *ctx, const char *key);
HV2CNV_API void vCnvSetUdata(ConverterContext *ctx, void *userData);
HV2CNV_API void *pCnvGetUdata(ConverterContext *ctx);
/* Process-wide: the help file's path, or a folder holding it (at most 256 chars). */
HV2CNV_API void vCnvSetOwnerHelpFilePath(const char *path);

/* ---- Callbacks (a null pointer unregisters) ------------------------------------ */

/* Also receives, at once, what went wrong while the context was made. */
HV2CNV_API void vCnvSetErrorMsgCallback(ConverterContext *ctx, ErrorMsgCallback cb);
HV2CNV_API void vCnvSetTickCallBack(ConverterContext *ctx, TickCallback cb);
HV2CNV_API void vCnvSetOpenDocumentationCallback(ConverterContext *ctx,
                                                 OpenDocumentationCallback cb);
HV2CNV_API void vCnvSetWriteLineAttrCallBack(ConverterContext *ctx, WriteAttrCallback cb);
HV2CNV_API void vCnvSetWritePointAttrCallBack(ConverterContext *ctx, WriteAttrCallback cb);
HV2CNV_API void vCnvSetWritePolygonAttrCallBack(ConverterContext *ctx, WriteAttrCallback cb);
HV2CNV_API void vCnvSetWriteTextAttrCallBack(ConverterContext *ctx, WriteAttrCallback cb);
HV2CNV_API void vCnvSetWriteTrNetAttrCallBack(ConverterContext *ctx, WriteAttrCallback cb);
HV2CNV_API void vCnvSetWritePtCloudAttrCallBack(ConverterContext *ctx, WriteAttrCallback cb);
/* Inside a WriteAttrCallback of a writing context: one attribute of the object (name
 * cut to 59, value to 9999 characters). Does nothing in a reading context. */
HV2CNV_API void vCnvPutAttr(ConverterContext *ctx, const char *name, const char *value);

/* ---- Formats and profiles ------------------------------------------------------- */

/* Makes id the current format id, then selects it: 1 when it is a built-in format, a
 * user format or a plug-in usable in the context's direction; 0 otherwise (the current
 * id is still set). */
HV2CNV_API int boCnvChooseFormatByID(ConverterContext *ctx, int formatId);
/* Selects the first format whose extension list holds the path's extension. */
HV2CNV_API int boCnvChooseFormatByExtension(ConverterContext *ctx, const char *path);
HV2CNV_API int iCnvGetCurrentFormatID(ConverterContext *ctx);
/* 1 with the display name (at most HV2CNV_FORMAT_NAME_SIZE bytes written) and the
 * ';'-separated extension list (at most HV2CNV_FORMAT_EXT_SIZE bytes); 0 and both
 * buffers emptied for an id that is no format. */
HV2CNV_API int boCnvGetFormatInfoById(ConverterContext *ctx, char *name, char *extensions,
                                      int formatId);
/* 1 when the format has an options dialog for the context's direction. */
HV2CNV_API int boCnvHasFormatSetup(ConverterContext *ctx, int formatId);
/* Shows that options dialog; 0 when the format has none. */
HV2CNV_API int boCnvSetupFormat(ConverterContext *ctx, int formatId);
/* The import or export setup dialog; 0 when it was not completed. */
HV2CNV_API int boCnvSetup(ConverterContext *ctx);
/* Makes the named profile current; null or "" selects the default profile. */
HV2CNV_API int boCnvSetProfile(ConverterContext *ctx, const char *profileName);
/* "" for the default profile. */
HV2CNV_API const char *sCnvGetCurrentProfile(ConverterContext *ctx);
HV2CNV_API int iCnvGetProfileCount(ConverterContext *ctx);
HV2CNV_API int boCnvGetProfileNameByIndex(ConverterContext *ctx, int index, char *buffer,
                                          int bufferSize);
/* Always 1; a short summary of the current settings, bounded by bufferSize. */
HV2CNV_API int boCnvGetSettingsInfo(ConverterContext *ctx, char *buffer, int bufferSize);
/* 1 when the current format may write several layers into one file. */
HV2CNV_API int boCnvFormatHandlesMultiLayersExport(ConverterContext *ctx);
HV2CNV_API void vCnvMultiLayersExportSetWrittenLayersCount(ConverterContext *ctx, int count);

/* ---- Files ---------------------------------------------------------------------- */

/* Opens the file through the current format; it stays with that format (reads, writes
 * and the close go to it) until closed, whatever is chosen meanwhile. A file still open
 * is closed first. A path longer than 255 characters is refused; so is an input that is
 * not a regular file that can be read. */
HV2CNV_API int boCnvFileOpen(ConverterContext *ctx, const char *path, const char *mode,
                             int flags);
HV2CNV_API int boCnvFileReadData(ConverterContext *ctx);
HV2CNV_API int boCnvFileWriteData(ConverterContext *ctx, void *lines, void *points,
                                  void *texts, void *polygons);
HV2CNV_API int boCnvFileWriteData2(ConverterContext *ctx, void *lines, void *points,
                                   void *texts, void *polygons, void *trNets);
/* Writes the given collections (any may be null); a write-attribute callback must be
 * registered for every non-null one. */
HV2CNV_API int boCnvFileWriteData3(ConverterContext *ctx, void *lines, void *points,
                                   void *texts, void *polygons, void *trNets,
                                   void *ptClouds);
/* Ends the file. A written file is made beside its target under a temporary name and
 * put in place only here, when the open, every write and the close succeeded (a
 * format that writes a set of files puts all of them in place, or none); otherwise the
 * files that were there before stay as they were. While the files are renamed into
 * place, SIGINT, SIGTERM, SIGHUP and SIGQUIT wait (the module's own threads never take
 * them), so a set is put in place whole. With the environment key HOLD_SIGNALS=1 they
 * stay blocked in the calling thread when the close returns after it began to put files
 * in place, so that the host says what was written before a signal that came meanwhile
 * is taken; the host unblocks them (pthread_sigmask). A temporary that a killed process
 * left beside a target is removed by the next write of that target. */
HV2CNV_API int boCnvFileClose(ConverterContext *ctx);
/* The files the last close of this writing context put in place (index from 0), which
 * may be named otherwise than the path opened (a format that writes a set of files);
 * null past the last. Valid until the context's next open. */
HV2CNV_API const char *sCnvGetWrittenFile(ConverterContext *ctx, int index);
/* The number of objects of a kind (0 lines, 1 points, 2 texts, 3 polygons, 4 triangle
 * nets, 5 point clouds) that the writes since this writing context's last open wrote,
 * each object of the host counted once; -1 for another kind or a reading context.
 * Valid until the context's next open. */
HV2CNV_API int iCnvGetWrittenObjectCount(ConverterContext *ctx, int kind);
/* A file this writing context must never replace or remove, such as an input of the
 * conversion: a write that would make a file that is this one (the same file by device
 * and inode, by whatever name the path opened or its format derives, such as a Shape
 * set per kind or a KFI set) fails with a message that names both, and leaves every
 * file as it was. 1; 0 for a reading context or a path that names no file. Kept until
 * the context is freed. */
HV2CNV_API int boCnvKeepFile(ConverterContext *ctx, const char *path);
/* The kept file (as given to boCnvKeepFile) that the last close (or failed open) of
 * this writing context refused to replace; null when it refused none. */
HV2CNV_API const char *sCnvGetRefusedFile(ConverterContext *ctx);
/* Removes the temporary file of every write under way in the process, leaving their
 * targets as they were: for a host's handler of SIGINT or SIGTERM, from which it may
 * be called (it is async-signal-safe). */
HV2CNV_API void vCnvRemovePendingOutputs(void);
/* Deletes every object of the context's collections (they stay); 1. */
HV2CNV_API int boCnvFileClearData(ConverterContext *ctx);
/* min x, min y, max x, max y of a file without reading it; 0 when the format cannot
 * tell. */
HV2CNV_API int boCnvGetFileExtent(ConverterContext *ctx, const char *path, double extent[4]);
/* Readers that honour it skip objects outside this rectangle; 1. */
HV2CNV_API int boCnvSetReadExtent(ConverterContext *ctx, const double extent[4]);
HV2CNV_API void vCnvFileExpandWriteExtent(ConverterContext *ctx, void *lines, void *points,
                                          void *texts, void *polygons, void *trNets);
HV2CNV_API void vCnvFileExpandWriteExtent3(ConverterContext *ctx, void *lines, void *points,
                                           void *texts, void *polygons, void *trNets,
                                           void *ptClouds);
/* The context's collections. With APPDATA_DIRECT set the host takes each one over
 * when it fetches it (a second call gives null; a later read makes a new one). */
HV2CNV_API void *pCnvGetLines(ConverterContext *ctx);
HV2CNV_API void *pCnvGetPoints(ConverterContext *ctx);
HV2CNV_API void *pCnvGetTexts(ConverterContext *ctx);
HV2CNV_API void *pCnvGetPolygons(ConverterContext *ctx);
HV2CNV_API void *pCnvGetTrNets(ConverterContext *ctx);
HV2CNV_API void *pCnvGetPtClouds(ConverterContext *ctx);

#ifdef __cplusplus
}
#endif

/* The cross-reference family, for hosts that use tables on their own. */
#include "hv2cnv_xref.h"

#endif /* HV2CNV_H */
