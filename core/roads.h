// The import and export roads' services that every format module uses: the
// cross-reference hook, the host's tick, error and write-attribute callbacks, the log
// line and the write extent.
//
// What the road does for every reader (built-in, user-defined or plug-in), so that a
// reader need not:
// - Object kinds. A kind that boCnvIsKindUsed refuses (USE_LINES ... USE_POINTCLOUDS
//   with the profile filter off, the filter's use-objects switches with it on) is read
//   into a scratch collection that is dropped after the read: none of its objects
//   reaches the host. A reader that asks boCnvIsKindUsed itself only saves the work.
// - Attribute mode. With the profile's mode "no attributes" or "attributes from the
//   selection", the road empties after the read every attribute field of the objects
//   the read made whose name boCnvIsAttrWanted refuses, and removes the field names
//   the read added that no object keeps; names the loaded X-ref table sets are kept.
//   A reader that flags its items with boCnvIsAttrWanted gets the same result.
//   Readers still apply the object filter (boCnvIsObjectSelected, or
//   boCnvFilterAcceptsValue on the feature code): only they know the file's values.
// - Input. The road opens nothing that is not a regular file it can read, and a read
//   error met by the core's stream or record readers (which end the input at an error
//   like at its end) makes the open or the read fail with the system's reason, whatever
//   the entry returned. A reader that reads a FILE of its own reads through uPathReadNoted
//   or notes a failed read with vPathNoteReadFailure (base/path.h) to get the same.
// - Paths. The road refuses a path longer than kCnvPathSize-1 characters; a path a
//   format derives from it (a companion file, a table beside it) must be checked by the
//   format, never cut.
// - The open file. From a successful open to the close, the roads read, write and close
//   through the entries of the format that opened the file, whatever the host chooses
//   meanwhile; a second open first closes the file still open.
//
// Messages meant for the user are English printf-style texts: they are looked up
// through the host's text lookup first, then their placeholders are filled, then they
// go to the error callback. They are not logged. Internal-error texts that only a host
// programmer can cause go out untranslated. Log lines go to the log only, and only when
// the context was created with a log file.
#pragma once

#include <string>

#include <fmt/printf.h>

#include "core/context.h"
#include "platform/hlvlib/hlvlib.h"

// 0 when the current profile's X-ref switch is off or no table is loaded; else the
// list goes through the table's rules (import direction in a reading context, export
// in a writing one) and the result is 1. hostObject may be null (before the object
// exists).
int boCnvApplyXref(ConverterContext *ctx, int kind, void *hostObject, AttributeList *list);
// The host's tick callback, when registered.
void vCnvCallTick(ConverterContext *ctx);
// The message to the host's error callback, when registered; nothing else.
void vCnvReportError(ConverterContext *ctx, const char *message);
// The English text translated, then reported.
void vCnvReportErrorText(ConverterContext *ctx, const char *english);
// One log line, when logging is on.
void vCnvLog(ConverterContext *ctx, const char *text);

// The host's write-attribute callback of the kind, called with (ctx, collection,
// object); 0 when none is registered.
int iCnvCallWriteLineAttr(ConverterContext *ctx, LiLines *lines, LiLine *line);
int iCnvCallWritePointAttr(ConverterContext *ctx, PoPoints *points, PoPoint *point);
int iCnvCallWriteTextAttr(ConverterContext *ctx, TeTexts *texts, TeText *text);
int iCnvCallWritePolygonAttr(ConverterContext *ctx, YgPolygons *polygons, YgPolygon *polygon);
int iCnvCallWriteTrNetAttr(ConverterContext *ctx, TrNets *nets, TrNet *net);
int iCnvCallWritePtCloudAttr(ConverterContext *ctx, PtClouds *clouds, PtCloud *cloud);

// Grows writeExtent by the extent of every non-null collection.
void vCnvGrowWriteExtent(ConverterContext *ctx, PoPoints *points, LiLines *lines,
                         YgPolygons *polygons, TeTexts *texts, TrNets *trNets,
                         PtClouds *ptClouds);
// writeExtent's minima become the smaller, maxima the larger of both.
void vCnvExtentInclude(ConverterContext *ctx, const Rect2d &rect);

// The body of boCnvFileClose: the plug-in's or the format's close (the opener's while a
// file is open), then the loaded cross-reference table is freed. pCnvFree calls it for
// a file left open.
int boCnvFileCloseNow(ConverterContext *ctx);
// The entries and the format id the roads use now: those of the format that opened the
// file while one is open, else the current ones.
const FormatEntries &cnvActiveEntries(const ConverterContext *ctx);
int iCnvActiveFormatId(const ConverterContext *ctx);
// The message for a path that does not fit a path member (translated, filled in).
std::string strCnvPathTooLong(const char *path);
// Why path cannot be read as a file ("" when it can; translated): a missing file, a
// folder, a device or a FIFO, a file without read permission. Inputs, settings files and
// tables that are no regular file would otherwise read as empty, or never end.
std::string strCnvUnreadableFile(const char *path);
// True, after saying why, when path exists but is no regular file (a folder, a device,
// a FIFO): the scans and extents that read a file by name refuse it, as the import road
// does; a missing file is left to the format.
bool boCnvRefuseIrregularFile(ConverterContext *ctx, const char *path);
// Frees the loaded cross-reference table, if any.
void vCnvDropXrefTable(ConverterContext *ctx);

// Opens a written file with the desktop's default program through a hook. The module
// installs vCnvShellOpenXdg when it is loaded; without a hook (the core linked into a
// test) nothing is started. Tests install a recorder.
using CnvShellOpenHook = void (*)(const char *path);
void vCnvSetShellOpenHook(CnvShellOpenHook hook);
void vCnvShellOpen(const char *path);
// Starts "xdg-open" with the path as its one argument, never through a shell, and does
// not wait for the program it opens.
void vCnvShellOpenXdg(const char *path);

// A user message: english translated through the host's text lookup, then formatted
// printf-style with args. A translation whose placeholders do not fit the arguments
// falls back to the English text, so a bad translation can never misread arguments.
template <class... Args>
std::string strCnvMessage(const char *english, const Args &...args) {
    try {
        return fmt::sprintf(sHlvPoGetText(english), args...);
    } catch (...) {
    }
    try {
        return fmt::sprintf(english, args...);
    } catch (...) {
    }
    return english;
}

// The message of n cases: one when n is 1, many otherwise; each takes n as its first
// argument, then args ("%d record was left out", "%d records were left out").
template <class... Args>
std::string strCnvMessageN(int n, const char *one, const char *many, const Args &...args) {
    return strCnvMessage(n == 1 ? one : many, n, args...);
}

template <class... Args>
void vCnvReportErrorF(ConverterContext *ctx, const char *english, const Args &...args) {
    vCnvReportError(ctx, strCnvMessage(english, args...).c_str());
}
